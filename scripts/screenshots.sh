#!/usr/bin/env bash
# Takes screenshots of the dialog program under Wine on a virtual X display, into
# docs/screenshots/: the main dialog in both directions, the end of a transfer into the
# install folder, and the "Pilot Users" dialog. Uses a throwaway Wine prefix with the demo
# Palm users of examples/. Installs ImageMagick (for `import`), xdotool (to press Enter) and
# Wine's own fonts (so that the dialogs look as they do on Windows: the dialog font, the
# symbols of the title bar's buttons) when they are missing, and builds the Windows program
# first.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v import >/dev/null || ! command -v xdotool >/dev/null ||
  ! dpkg-query -W -f='${Status}' fonts-wine 2>/dev/null | grep -q "install ok installed"; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends imagemagick xdotool fonts-wine >/dev/null
fi
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target tabrel-converter >/dev/null

out=docs/screenshots
mkdir -p "$out"
WINEPREFIX=$(mktemp -d /tmp/tabrel-shots.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
work=$WINEPREFIX/work
mkdir -p "$work"
cp build/mingw/ui/tabrel-converter.exe "$work/"

# Registry files, one per step: the direction CSV to sheet database, then the paths of a
# transfer of examples/budget.csv into the demo user's install folder.
printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\Software\Marlowen\Tabrel\CSV Converter]' \
  '"Func"="1"' '' >"$work/func.reg"
printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\Software\Marlowen\Tabrel\CSV Converter]' \
  '"CSVNameI"="C:\\sheets\\budget.csv"' '"TbRlNameO"="C:\\Palm\\DemoU\\Install\\budget.pdb"' \
  '' >"$work/paths.reg"

# One shot: start the program in a small Wine desktop (so that Wine draws the title bar), wait
# until its window is up, press the given keys, take the screen, cut away the empty desktop,
# end the program.
cat >"$work/shoot.sh" <<'SHOT'
set -euo pipefail
target=$1 keys=${2:-}
wine explorer /desktop=Tabrel,480x300 "$WINEPREFIX/work/tabrel-converter.exe" &
for _ in $(seq 100); do
  sleep 0.2
  # The window is up when the desktop holds more than its background colour.
  colours=$(import -window root -format '%k' info: 2>/dev/null || echo 0)
  [[ $colours -gt 4 ]] && break
done
sleep 1
if [[ -n $keys ]]; then
  xdotool key "$keys"
  sleep 3
fi
import -window root -crop 480x300+0+0 -trim +repage "$target"
wineserver -k || true
wineserver -w || true
SHOT

xvfb-run -a -s '-screen 0 480x300x24' bash -c '
  set -euo pipefail
  out=$1 work=$WINEPREFIX/work
  wineboot -i >/dev/null 2>&1; wineserver -w
  wine regedit /S examples/demo-palm-user.reg; wineserver -w
  bash "$work/shoot.sh" "$out/main-pdb-to-csv.png"
  wine regedit /S "$work/func.reg"; wineserver -w
  bash "$work/shoot.sh" "$out/main-csv-to-pdb.png"
  mkdir -p "$WINEPREFIX/drive_c/Palm/DemoU/Install" "$WINEPREFIX/drive_c/sheets"
  cp examples/budget.csv "$WINEPREFIX/drive_c/sheets/"
  wine regedit /S "$work/paths.reg"; wineserver -w
  bash "$work/shoot.sh" "$out/transfer-done.png" Return   # Enter presses Transfer
  ls -l "$WINEPREFIX/drive_c/Palm/DemoU/Install"
  wine regedit /S examples/demo-second-user.reg; wineserver -w
  bash "$work/shoot.sh" "$out/pilot-users.png"
' screenshots "$out"
ls -l "$out"
