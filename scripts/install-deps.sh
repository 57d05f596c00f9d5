#!/usr/bin/env bash
# Installs the Debian packages that building and testing need (as root, or through sudo).
#
#   scripts/install-deps.sh          # everything: every build, test, benchmark and the page,
#                                    # and Debian's sources of the workbook libraries for the
#                                    # Windows build and the page (scripts/fetch-sources.sh)
#   scripts/install-deps.sh --tool   # only what the preset "tool" needs to build tabrel-csv
set -euo pipefail
case "${1:-}" in
  "") tool_only=0 ;;
  --tool) tool_only=1 ;;
  *) echo "usage: $0 [--tool]" >&2; exit 2 ;;
esac
if ((tool_only)); then
  # The preset "tool" builds no tests and no benchmarks: no googletest, no Google Benchmark.
  packages=(cmake ninja-build g++)
else
  packages=(cmake ninja-build g++ googletest g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth
            python3 dpkg-dev file)
  packages+=(libz-mingw-w64-dev)  # the Windows build's zlib, under its workbook libraries
  packages+=(lintian groff-base)  # scripts/package.sh: the .deb's check; the manual as text
  packages+=(nsis)  # scripts/package.sh: the Windows installer (makensis)
  packages+=(libbenchmark-dev)  # bench/: Google Benchmark
  # clang with its runtime libraries (libFuzzer, sanitizers) for the fuzz targets.
  packages+=(clang libclang-rt-dev)
  # The page (web/): emscripten for the WebAssembly build; Chromium, its driver and selenium for
  # the browser tests, the benchmark and the screenshot.
  packages+=(emscripten chromium chromium-driver python3-selenium)
fi
# The workbook form (.xlsx): zlib deflates the parts the engine writes, minizip's unzip and expat
# read it.
packages+=(pkg-config zlib1g-dev libminizip-dev libexpat1-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if ((!tool_only)); then
  "$(dirname "$0")/fetch-sources.sh"
fi
