#!/usr/bin/python3
"""The memory a large file takes in the page: a CSV file chosen as a person chooses it, converted
in the page's worker and its sheet shown, in headless Chromium. Prints the memory of the
browser's processes (the sum of their proportional set sizes, so that shared pages count once)
before, at the peak of the conversion (sampled every 50 ms) and once the sheet is shown, in MiB.

    bench_memory.py SITE FILE.csv [RUNS]

A CSV file of a full sheet of long texts, about 200 MB:
    /usr/bin/python3 -c 'import sys; t = "x" * 3090; sys.stdout.writelines(",".join(
        f"\\"{r:03d}{c:03d}{t}\\"" for c in range(254)) + "\\r\\n" for r in range(254))' > big.csv
"""

import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tests"))
from page_driver import Page, SiteServer  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


def processes(root):
    """root and the processes below it."""
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(name))
            except OSError:
                pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo += children.get(pid, [])
    return found


def memory(root):
    """The proportional set size of the browser's processes, in bytes."""
    total = 0
    for pid in processes(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                total += sum(int(line.split()[1]) * 1024 for line in rollup if line.startswith("Pss:"))
        except OSError:
            pass
    return total


def run(site, path):
    server = SiteServer(site)
    page = Page(server.url)
    try:
        root = page.driver.service.process.pid
        base = memory(root)
        peak = [base]
        done = threading.Event()

        def watch():
            while not done.is_set():
                peak[0] = max(peak[0], memory(root))
                time.sleep(0.05)
        watcher = threading.Thread(target=watch)
        watcher.start()
        before = page.conversions()
        page.find("#file-input").send_keys(os.path.abspath(path))
        WebDriverWait(page.driver, 600).until(lambda _: page.conversions() > before)
        time.sleep(1)
        done.set()
        watcher.join()
        return base, peak[0], memory(root)
    finally:
        page.close()
        server.close()


def main():
    site, path = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    mib = 1 << 20
    print(f"{path}: {os.path.getsize(path) / mib:.0f} MiB")
    for _ in range(runs):
        base, peak, shown = run(site, path)
        print(f"before {base / mib:.0f} MiB, peak {peak / mib:.0f} MiB (+{(peak - base) / mib:.0f}), "
              f"sheet shown {shown / mib:.0f} MiB (+{(shown - base) / mib:.0f})")


if __name__ == "__main__":
    main()
