#!/usr/bin/env bash
# Builds the page (the converter as WebAssembly, web/) into build/web/site/ and serves it on
# localhost, printing the address. Installs the Debian packages first (emscripten among them)
# unless TABREL_SKIP_INSTALL=1.
#
#   scripts/web.sh [PORT]      # default 8000; Ctrl-C stops the server
#   scripts/web.sh --build     # only build the folder, for a static host
#   scripts/web.sh --screenshot  # the README's picture, docs/screenshots/web-page.png
set -euo pipefail
cd "$(dirname "$0")/.."
[[ "${TABREL_SKIP_INSTALL:-0}" == 1 ]] || scripts/install-deps.sh
cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
site=build/web/site
if [[ "${1:-}" == --build ]]; then
  echo "$site: $(ls "$site" | tr '\n' ' ')"
  exit 0
fi
if [[ "${1:-}" == --screenshot ]]; then
  mkdir -p docs/screenshots
  exec /usr/bin/python3 web/screenshot.py "$site" docs/screenshots/web-page.png
fi
port=${1:-8000}
echo "The converter's page: http://127.0.0.1:$port/  (serving $site; Ctrl-C stops)"
# Debian's Python, as the browser tests use it; it knows .wasm as application/wasm.
exec /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
