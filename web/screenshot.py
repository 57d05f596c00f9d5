#!/usr/bin/python3
"""Takes the README's picture of the page (scripts/web.sh --screenshot): examples/budget.csv
converted, to be saved as Budget.pdb, with the formula cell D2 in the cell panel.

    screenshot.py SITE OUT.png
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tests"))
from page_driver import Page, SiteServer  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    site, out = sys.argv[1], sys.argv[2]
    server = SiteServer(site)
    page = Page(server.url, width=1280, height=1000)
    try:
        page.choose_file(os.path.join(ROOT, "examples/budget.csv"))
        page.set_output_name("Budget.pdb")
        page.grid_cell(2, 4).click()
        page.driver.execute_script("window.scrollTo(0, 0);")
        page.driver.save_screenshot(out)
    finally:
        page.close()
        server.close()


if __name__ == "__main__":
    main()
