#!/usr/bin/env bash
# Checks that the manual page renders in every form it is read in: the terminal's (UTF-8 and
# Latin-1) and plain ASCII, as the Windows package holds it: groff may warn of nothing (a
# character without a glyph is left out with a warning), and the signs of amounts are there,
# or their names where ASCII has no glyph for them.
#
#   manual_test.sh GROFF PAGE
set -euo pipefail
groff=$1 page=$2
# Bytes, whatever the form.
export LC_ALL=C
failures=0
# signs DEVICE: the rendered sentence of the signs of amounts, on one line.
signs() {
  "$groff" -man -T"$1" -P-cbou "$page" 2>/dev/null | tr -s ' \n' ' ' |
    grep -ao 'amounts take one of the signs [^.]*\.' || true
}
for device in utf8 latin1 ascii; do
  warnings=$("$groff" -man -T"$device" -ww -z "$page" 2>&1)
  if [[ -n $warnings ]]; then
    echo "FAIL: groff -T$device warns: $warnings"
    failures=$((failures + 1))
  fi
done
expect() {
  local device=$1 want=$2 got
  got=$(signs "$device")
  if [[ $got != "$want" ]]; then
    echo "FAIL: -T$device renders '$got', not '$want'"
    failures=$((failures + 1))
  fi
}
expect utf8 'amounts take one of the signs $, €, £ and ¥.'
expect latin1 "$(printf 'amounts take one of the signs $, EUR, \xa3 and \xa5.')"
expect ascii 'amounts take one of the signs $, EUR, GBP and JPY.'
((failures == 0)) || exit 1
echo "the manual renders without warnings in UTF-8, Latin-1 and ASCII"
