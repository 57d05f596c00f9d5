#!/usr/bin/env bash
# Runs the README's quick start as written, as a newcomer would: in a fresh clone of the
# repository (its committed state), with a HOME of its own, so that `~/.local` is a temporary
# folder. The line `scripts/test-all.sh` is left out (the test command runs this check); every
# other line runs, and must succeed. Then checks what installing put under the prefix: the
# program, stripped, that runs from PATH, its manual page, its completion and its documents,
# and nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "quick-start-check: $*" >&2
  exit 1
}

# The first ```sh block under the heading "## Quick start".
block=$(awk '/^## / { inside = ($0 == "## Quick start") }
             inside && /^```/ { if (open) exit; open = 1; next }
             inside && open' README.md)
[[ -n $block ]] || fail "README.md has no sh block under \"## Quick start\""
# The team's two set-up commands stay in the quick start.
for command in scripts/demo.sh scripts/test-all.sh; do
  grep -q "^$command\\b" <<<"$block" || fail "the quick start lacks $command"
done
commands=$(grep -v '^scripts/test-all\.sh\b' <<<"$block")

work=$(mktemp -d /tmp/tabrel-quick-start.XXXXXX)
trap 'rm -rf "$work"' EXIT
git clone -q . "$work/clone"
mkdir "$work/home"
echo "quick-start-check: running the README's quick start in a fresh clone ($work/clone)"
(cd "$work/clone" && HOME=$work/home bash -euo pipefail -c "$commands") ||
  fail "a line of the quick start failed (above)"

prefix=$work/home/.local
expected="bin/tabrel-csv
share/bash-completion/completions/tabrel-csv
share/doc/tabrel-csv/CHANGELOG.md
share/doc/tabrel-csv/README.md
share/doc/tabrel-csv/changelog.gz
share/doc/tabrel-csv/copyright
share/man/man1/tabrel-csv.1.gz"
installed=$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[[ $installed == "$expected" ]] ||
  fail "the install put in $prefix:"$'\n'"$installed"$'\n'"expected:"$'\n'"$expected"
if readelf -S "$prefix/bin/tabrel-csv" | grep -q '\.debug_info\|\.symtab'; then
  fail "$prefix/bin/tabrel-csv is not stripped"
fi
echo "quick-start-check: the quick start works as written; the install holds the stripped" \
  "tool ($(stat -c %s "$prefix/bin/tabrel-csv") bytes), its manual page, completion and documents"
