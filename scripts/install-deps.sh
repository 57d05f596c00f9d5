#!/usr/bin/env bash
# Installs the Debian packages that building and testing need (as root, or through sudo).
#
#   scripts/install-deps.sh          # everything: every build, test, benchmark and the page,
#                                    # and Debian's sources of the workbook libraries for the
#                                    # Windows build and the page (scripts/fetch-sources.sh)
#   scripts/install-deps.sh --tool   # only what the preset "tool" needs to build tabrel-csv
#   scripts/install-deps.sh --deb    # that, and what making and checking its .deb needs
#                                    # (scripts/package.sh --deb-only)
#
# Says in a line what it installs before it starts, which takes minutes on a fresh machine.
set -euo pipefail
case "${1:-}" in
  "") tool_only=0 purpose="every build and test" ;;
  --tool) tool_only=1 purpose="building tabrel-csv" ;;
  --deb) tool_only=1 purpose="building tabrel-csv and its .deb" ;;
  *) echo "usage: $0 [--tool|--deb]" >&2; exit 2 ;;
esac
if ((tool_only)); then
  # The preset "tool" builds no tests and no benchmarks: no googletest, no Google Benchmark.
  packages=(cmake ninja-build g++)
  # The .deb: its dependencies (dpkg-shlibdeps), the programs' kinds (file), its check.
  if [[ $1 == --deb ]]; then
    packages+=(dpkg-dev file lintian)
  fi
else
  packages=(cmake ninja-build g++ googletest g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth
            python3 dpkg-dev file git)  # git: the diff recipe's test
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
  echo "install-deps: updating apt's package lists, then installing ${#missing[@]} Debian" \
    "packages for $purpose (with what they need; minutes on a fresh machine): ${missing[*]}" >&2
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  echo "install-deps: installed" >&2
else
  echo "install-deps: the Debian packages for $purpose are installed" >&2
fi
if ((!tool_only)); then
  "$(dirname "$0")/fetch-sources.sh"
fi
