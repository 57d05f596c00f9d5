"""Drives the built page in Debian's headless Chromium: a local server for the site folder, a
browser whose downloads land in a temporary folder, and the steps a person takes on the page.
Shared by the browser tests, the benchmark and the screenshot (run with /usr/bin/python3, whose
packages hold selenium)."""

import functools
import http.server
import os
import shutil
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import Select, WebDriverWait

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm"}
    headers_sent = {}
    requested = []

    def end_headers(self):
        for name, value in self.headers_sent.items():
            self.send_header(name, value)
        super().end_headers()

    def log_message(self, *args):
        pass

    def send_head(self):
        self.requested.append(self.path.split("?")[0].lstrip("/"))
        return super().send_head()


class SiteServer:
    """Serves folder on a free port of localhost in a thread, with headers on every answer;
    requested lists the paths asked for, in order."""

    def __init__(self, folder, headers=None):
        self.requested = []
        handler_class = type("Handler", (QuietHandler,), {"headers_sent": dict(headers or {}),
                                                          "requested": self.requested})
        handler = functools.partial(handler_class, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Page:
    """The converter's page in a headless Chromium, with a download folder of its own."""

    def __init__(self, url, width=1400, height=1000, phone=False, font_size=None):
        self.downloads = tempfile.mkdtemp(prefix="tabrel-web-downloads.")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage", f"--window-size={width},{height}"):
            options.add_argument(argument)
        prefs = {
            "download.default_directory": self.downloads,
            "download.prompt_for_download": False,
            "safebrowsing.enabled": False,
        }
        if font_size:
            prefs["webkit.webprefs.default_font_size"] = font_size
        options.add_experimental_option("prefs", prefs)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        if phone:
            # A window is at least 500 pixels wide: a phone's screen is emulated.
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})
        self.url = url
        self.open()

    def open(self):
        self.driver.get(self.url)
        self.driver.execute_async_script(
            "const done = arguments[0]; window.tabrelPage.ready.then(() => done(true));")

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.downloads, ignore_errors=True)

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def find_all(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def choose_file(self, path, field="#file-input"):
        """Chooses a file as a person does in the file dialog; waits for its conversion."""
        before = self.conversions()
        self.find(field).send_keys(os.path.abspath(path))
        self.wait_for_conversion(before)

    def conversions(self):
        return self.driver.execute_script("return window.tabrelPage.conversions || 0;")

    def wait_for_conversion(self, before):
        WebDriverWait(self.driver, 30).until(lambda _: self.conversions() > before)

    def drop_file(self, name, data):
        """Drops a file with these bytes on the page, as a drag from the desktop does."""
        before = self.conversions()
        self.driver.execute_script("""
            const [name, bytes] = arguments;
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array(bytes)], name));
            document.body.dispatchEvent(new DragEvent('dragover', {bubbles: true, dataTransfer: transfer}));
            document.body.dispatchEvent(new DragEvent('drop', {bubbles: true, dataTransfer: transfer}));
        """, name, list(data))
        self.wait_for_conversion(before)

    def change(self, action):
        """Runs action (a change of an option) and waits for the conversion it starts."""
        before = self.conversions()
        action()
        self.wait_for_conversion(before)

    def select(self, css, value):
        self.change(lambda: Select(self.find(css)).select_by_value(value))

    def click(self, css):
        self.change(lambda: self.find(css).click())

    def set_output_name(self, name):
        field = self.find("#output-name")
        field.clear()
        self.change(lambda: (field.send_keys(name), field.send_keys("\t")))

    def messages(self):
        return self.find("#message-text").text

    def ask(self, action):
        """Runs action, a change that would replace a sheet with edits not yet downloaded, and
        waits for the page's question; returns its text."""
        action()
        WebDriverWait(self.driver, 30).until(
            lambda _: self.find("#ask").get_attribute("open") is not None)
        return self.find("#ask-text").text

    def changes(self, action, heading="What changed"):
        """Runs action (an edit, a file to compare with) and waits for what changed to be
        shown again under heading; returns its summary and the lines of its list."""
        shown = "return [window.tabrelPage.changesShown || 0, !!window.tabrelPage.changesPending];"
        WebDriverWait(self.driver, 30).until(lambda _: not self.driver.execute_script(shown)[1])
        before = self.driver.execute_script(shown)[0]
        action()
        WebDriverWait(self.driver, 30).until(
            lambda _: self.driver.execute_script(shown) == [before + 1, False] or (
                self.driver.execute_script(shown)[0] > before and
                not self.driver.execute_script(shown)[1] and
                self.find("#changes-heading").text == heading))
        return (self.find("#changes-summary").text,
                [item.text for item in self.find_all("#changes-list li")])

    def failed(self):
        return "failed" in self.find("#messages").get_attribute("class")

    def download(self, css="#download"):
        """Presses the download button; returns the name and bytes of the downloaded file."""
        button = self.find(css)
        WebDriverWait(self.driver, 10).until(expected_conditions.element_to_be_clickable(button))
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        button.click()
        # Chromium writes the download under other names first and renames it when done: the
        # file is taken once it alone is left, at the same size on two looks in a row.
        deadline = time.time() + 30
        last = None
        while time.time() < deadline:
            names = os.listdir(self.downloads)
            done = [n for n in names if not n.endswith(".crdownload") and not n.startswith(".")]
            if len(done) == 1 and len(names) == 1:
                path = os.path.join(self.downloads, done[0])
                size = os.path.getsize(path)
                if last == (done[0], size):
                    with open(path, "rb") as file:
                        return done[0], file.read()
                last = (done[0], size)
            time.sleep(0.05)
        raise AssertionError("no download arrived")

    def grid_cell(self, row, column):
        """The grid's cell of a row and column of the sheet as drawn (row 0 holds the column
        letters, column 0 the row numbers), or None when it is not in view."""
        return self.driver.execute_script("""
            const tr = document.querySelector(`#grid tr[aria-rowindex="${arguments[0] + 1}"]`);
            return tr && tr.querySelector(`[aria-colindex="${arguments[1] + 1}"]`);""", row, column)

    def grid_text(self, row, column):
        cell = self.grid_cell(row, column)
        return None if cell is None else cell.get_attribute("textContent")
