#!/usr/bin/python3
"""The page's benchmark in headless Chromium (web/bench.sh runs it): a full sheet converted in
the page, both directions, as the page's worker does it (the file written into the module's file
system, tabrel-csv's command line run, the output read back), here in the page's own module,
which is the same one; and the preview of the full sheet drawn.
Prints the median and the fastest of each, in milliseconds.

    bench_page.py SITE FULL.csv RUNS
"""

import base64
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tests"))
from page_driver import Page, SiteServer  # noqa: E402

# The body of an async function with encoded (the CSV file in base64), runs and done.
MEASURE = """
const page = window.tabrelPage;
const fs = page.module.FS;
const csv = Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0));
const args = (command, input, output) => ['-v', '--list-separator', ',', '--decimal-symbol', '.',
                                          '--utf8', '--', command, input, output];
const stats = (times) => {
  times.sort((a, b) => a - b);
  return {median_ms: times[Math.floor(times.length / 2)], min_ms: times[0]};
};
function measure(command, input, bytes, output) {
  const times = [];
  let result = null;
  for (let i = 0; i < runs; ++i) {
    for (const name of [input, output]) {
      try { fs.unlink(name); } catch (e) {}
    }
    const start = performance.now();
    fs.writeFile(input, bytes);
    const outcome = page.run(args(command, input, output));
    if (outcome.status !== 0) {
      throw new Error(outcome.messages);
    }
    result = fs.readFile(output);
    times.push(performance.now() - start);
  }
  return {result, ...stats(times)};
}
const toPdb = measure('to-pdb', 'full.csv', csv, 'full.pdb');
const toCsv = measure('to-csv', 'full.pdb', toPdb.result, 'full-back.csv');
// The preview of the full sheet: the cells read from the database, the grid built and laid
// out; then until the frame that shows it.
const info = page.run(['--utf8', '--', 'info', 'full.pdb']).output;
const draws = [];
const painted = [];
for (let i = 0; i < runs; ++i) {
  TabrelPreview.clear('');
  document.getElementById('grid').offsetHeight;
  const start = performance.now();
  TabrelPreview.show(page.cells('full.pdb'), info);
  document.getElementById('grid').offsetHeight;
  draws.push(performance.now() - start);
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  painted.push(performance.now() - start);
}
done({
  to_pdb: {median_ms: toPdb.median_ms, min_ms: toPdb.min_ms, bytes: toPdb.result.length},
  to_csv: {median_ms: toCsv.median_ms, min_ms: toCsv.min_ms, bytes: toCsv.result.length},
  preview_layout: stats(draws),
  preview_painted: stats(painted),
  cells: document.querySelectorAll('#grid td').length,
});
"""


def main():
    site, full, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(full, "rb") as file:
        encoded = base64.b64encode(file.read()).decode()
    server = SiteServer(site)
    page = Page(server.url)
    try:
        page.driver.set_script_timeout(600)
        result = page.driver.execute_async_script(
            "const [encoded, runs, done] = arguments; (async () => {" + MEASURE +
            "})().catch((e) => done({error: String(e)}));", encoded, runs)
    finally:
        page.close()
        server.close()
    if "error" in result:
        sys.exit("bench_page.py: " + result["error"])
    for key in ("to_pdb", "to_csv", "preview_layout", "preview_painted"):
        values = result[key]
        extra = f" bytes={values['bytes']}" if "bytes" in values else ""
        print(f"{key.replace('_', '-')} median_ms={values['median_ms']:.2f} "
              f"min_ms={values['min_ms']:.2f}{extra}")
    print(f"preview-cells {result['cells']}")


if __name__ == "__main__":
    main()
