#!/usr/bin/env bash
# Takes screenshots of the dialog program under Wine on a virtual X display, into
# docs/screenshots/: the main dialog in both directions and the "Pilot Users" dialog. Uses a
# throwaway Wine prefix with the demo Palm users of examples/. Installs ImageMagick (for
# `import`) when it is missing, and builds the Windows program first.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v import >/dev/null; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get install -y -qq --no-install-recommends imagemagick >/dev/null
fi
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target tabrel-converter >/dev/null

exe=build/mingw/ui/tabrel-converter.exe
out=docs/screenshots
mkdir -p "$out"
WINEPREFIX=$(mktemp -d /tmp/tabrel-shots.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT

# One shot: start the program in a small Wine desktop (so that Wine draws the title bar),
# wait until its window is up, take the screen, cut away the empty desktop, end the program.
cat >"$WINEPREFIX/shoot.sh" <<'SHOT'
set -euo pipefail
exe=$1 target=$2
wine explorer /desktop=Tabrel,480x300 "$exe" &
for _ in $(seq 100); do
  sleep 0.2
  # The window is up when the desktop holds more than its background colour.
  colours=$(import -window root -format '%k' info: 2>/dev/null || echo 0)
  [[ $colours -gt 4 ]] && break
done
sleep 1
import -window root -crop 480x300+0+0 -trim +repage "$target"
wineserver -k || true
wineserver -w || true
SHOT

xvfb-run -a -s '-screen 0 480x300x24' bash -c '
  set -euo pipefail
  wineboot -i >/dev/null 2>&1; wineserver -w
  wine regedit /S examples/demo-palm-user.reg; wineserver -w
  bash "$WINEPREFIX/shoot.sh" '"$exe"' '"$out"'/main-pdb-to-csv.png
  printf "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Marlowen\\Tabrel\\CSV Converter]\r\n\"Func\"=\"1\"\r\n\r\n" >"$WINEPREFIX/func.reg"
  wine regedit /S "$WINEPREFIX/func.reg"; wineserver -w
  bash "$WINEPREFIX/shoot.sh" '"$exe"' '"$out"'/main-csv-to-pdb.png
  wine regedit /S examples/demo-second-user.reg; wineserver -w
  bash "$WINEPREFIX/shoot.sh" '"$exe"' '"$out"'/pilot-users.png
'
ls -l "$out"
