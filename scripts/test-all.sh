#!/usr/bin/env bash
# Builds every configuration and runs every test: the native build, the native build with
# address and undefined-behaviour sanitizers, the page (WebAssembly) with its tests in headless
# Chromium, the fuzz targets for a short while each (clang, libFuzzer), and the Windows cross
# build under Wine and Xvfb in a throwaway Wine prefix, the README's quick start in a fresh
# clone; then builds and checks the .deb, the Windows .zip and the Windows installer (under
# Wine). Installs what it needs first (Debian packages) unless TABREL_SKIP_INSTALL=1; installs
# and runs the .deb too when TABREL_INSTALL_PACKAGE=1.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${TABREL_SKIP_INSTALL:-0}" != 1 ]]; then
  scripts/install-deps.sh
else
  # The page and the Windows build compile the workbook libraries from Debian's sources, which
  # install-deps.sh fetches otherwise (skipped when they are already in the cache).
  scripts/fetch-sources.sh
fi

jobs=$(nproc)

for preset in native sanitize; do
  echo "== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  ctest --preset "$preset" -j "$jobs"
done

echo "== web: build the page, and test it in headless Chromium against the native tool"
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
# Debian's Python, which holds selenium (python3 on PATH may be another one).
TABREL_SITE=build/web/site TABREL_CSV=build/native/cli/tabrel-csv \
  TABREL_SHEETGEN=build/native/bench/sheetgen /usr/bin/python3 web/tests/browser_test.py

echo "== fuzz: build, and run each target for 20 s from its seeds"
fuzz_work=$(mktemp -d /tmp/tabrel-fuzz.XXXXXX)
TABREL_FUZZ_WORK=$fuzz_work fuzz/run-long.sh 20
rm -rf "$fuzz_work"

echo "== mingw: build"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"

echo "== mingw: test under Wine"
WINEPREFIX=$(mktemp -d /tmp/tabrel-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
# One X display for the whole run; the Windows tests need one as soon as they open a window.
xvfb-run -a bash -c 'wineboot -i >/dev/null 2>&1 && wineserver -w && ctest --preset mingw -j 4; status=$?; wineserver -w; exit $status'

echo "== quick start: the README's quick start, as written, in a fresh clone"
scripts/quick-start-check.sh

# The .deb and the Windows .zip, built and checked; with TABREL_INSTALL_PACKAGE=1 (CI: .ci/run)
# the .deb is also installed, run and removed again.
if [[ "${TABREL_INSTALL_PACKAGE:-0}" == 1 ]]; then
  scripts/package.sh --install
else
  scripts/package.sh
fi
