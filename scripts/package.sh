#!/usr/bin/env bash
# Makes the packages with CPack and checks what they hold: the .deb from the native build
# (tabrel-csv, its manual page, bash completion, the README, the changelogs, the copyright
# file and the lintian overrides), checked by lintian, which must report no error and no
# warning; and the .zip from the Windows cross build (tabrel-csv.exe, the manual as text, the
# README, the changelog, the licence and, when the build has it, the Windows program
# tabrel-converter.exe); and the Windows installer (NSIS) from the same build, with the same
# files, tried under Wine by packaging/installer_test.sh: install, upgrade over an older
# version, uninstall.
#
#   scripts/package.sh [--deb-only] [--install]
#
# The .deb comes from the tool's own build (the preset tool, in build/deb). With --deb-only,
# the .deb alone: installs what that needs first (scripts/install-deps.sh --deb, unless TABREL_SKIP_INSTALL=1)
# and builds no tests and nothing of Windows. With --install, also installs the .deb with dpkg
# (as root, or through sudo), runs the installed tool on the bundled example, and removes the
# package again: CI does this.
set -euo pipefail
cd "$(dirname "$0")/.."
install=0 deb_only=0
for arg in "$@"; do
  case $arg in
    --install) install=1 ;;
    --deb-only) deb_only=1 ;;
    *) echo "usage: $0 [--deb-only] [--install]" >&2; exit 2 ;;
  esac
done
jobs=$(nproc)

if ((deb_only)); then
  [[ "${TABREL_SKIP_INSTALL:-0}" == 1 ]] || scripts/install-deps.sh --deb
fi
# The .deb is the tool's own build in a folder of its own, linked with Debian's shared zlib,
# minizip and expat rather than copies of their archives (the other builds' default), as
# Debian's policy asks and lintian checks: the security updates of those libraries, expat
# above all, which parses every workbook, then reach the installed tool.
build=build/deb
echo "== packages: .deb (building the preset tool in $build, with the shared libraries)"
cmake --preset tool -B "$build" -DTABREL_STATIC_WORKBOOK_LIBRARIES=OFF >/dev/null
cmake --build "$build" -j "$jobs"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(echo "$build"/packages/tabrel-csv_*.deb)
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/tabrel-csv ./usr/share/man/man1/tabrel-csv.1.gz \
            ./usr/share/doc/tabrel-csv/README.md ./usr/share/doc/tabrel-csv/CHANGELOG.md \
            ./usr/share/doc/tabrel-csv/changelog.gz ./usr/share/doc/tabrel-csv/copyright \
            ./usr/share/bash-completion/completions/tabrel-csv \
            ./usr/share/lintian/overrides/tabrel-csv; do
  grep -q " $path\$" <<<"$contents" || { echo "$deb lacks $path" >&2; exit 1; }
done
echo "$deb: $(dpkg-deb -f "$deb" Version), $(dpkg-deb -f "$deb" Depends)"
if ! command -v lintian >/dev/null; then
  echo "lintian is missing: scripts/install-deps.sh installs it" >&2
  exit 1
fi
# Errors and warnings fail; informational tags are shown. (lintian warns when run as root.)
status=0
report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || status=$?
report=$(grep -v 'root privileges' <<<"$report" || true)
if ((status)); then
  echo "$report" >&2
  echo "lintian found errors or warnings in $deb" >&2
  exit 1
fi
echo "lintian: no errors or warnings${report:+; notes:}"
[[ -z $report ]] || echo "$report"

if ((!deb_only)); then
  echo "== packages: .zip"
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw -j "$jobs"
  rm -rf build/mingw/packages
  (cd build/mingw && cpack -G ZIP >/dev/null)
  zip=$(echo build/mingw/packages/tabrel-csv-*-win64.zip)
  expected=(bin/tabrel-csv.exe tabrel-csv.txt README.md CHANGELOG.md LICENSE.txt)
  [[ -f build/mingw/ui/tabrel-converter.exe ]] && expected+=(bin/tabrel-converter.exe)
  listing=$(cmake -E tar tf "$zip")
  for path in "${expected[@]}"; do
    grep -q "/$path\$" <<<"$listing" || { echo "$zip lacks $path" >&2; exit 1; }
  done
  echo "$zip: ${expected[*]}"

  echo "== packages: Windows installer"
  if ! command -v makensis >/dev/null; then
    echo "makensis is missing: scripts/install-deps.sh installs it (nsis)" >&2
    exit 1
  fi
  (cd build/mingw && cpack -G NSIS >/dev/null)
  installer=$(echo build/mingw/packages/tabrel-csv-*-win64.exe)
  [[ -f $installer ]] || { echo "cpack made no installer in build/mingw/packages" >&2; exit 1; }
  # With the driver of the mingw build's tests, also through the installer's windows.
  driver=build/mingw/ui/installer_driver.exe
  [[ -f $driver ]] && export TABREL_INSTALLER_DRIVER=$PWD/$driver
  packaging/installer_test.sh build/mingw "$installer"
  echo "$installer: installs, upgrades and uninstalls under Wine"
fi

((install)) || exit 0

echo "== packages: install the .deb and run it"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo=sudo
$sudo dpkg -i "$deb" >/dev/null
work=$(mktemp -d /tmp/tabrel-package.XXXXXX)
trap '$sudo dpkg -r tabrel-csv >/dev/null; rm -rf "$work"' EXIT
export TABREL_REGISTRY="$work/registry.reg"
tool=/usr/bin/tabrel-csv
# The installed tool says the version that the package has.
[[ $("$tool" --version) == "tabrel-csv $(dpkg-deb -f "$deb" Version)" ]] ||
  { echo "$tool --version says '$("$tool" --version)', the package $deb" >&2; exit 1; }
"$tool" --verbose to-pdb examples/budget.csv "$work/Budget.pdb"
"$tool" --verbose to-csv "$work/Budget.pdb" "$work/Budget.csv"
"$tool" info "$work/Budget.pdb" | grep -qx 'problem     none'
"$tool" to-pdb - - <examples/budget.csv | "$tool" to-csv - - | cmp - "$work/Budget.csv"
[[ -f /usr/share/man/man1/tabrel-csv.1.gz ]]
[[ -f /usr/share/bash-completion/completions/tabrel-csv ]]
echo "installed package works"
