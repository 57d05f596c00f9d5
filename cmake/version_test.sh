#!/usr/bin/env bash
# Checks what a build says it is (cmake/Version.cmake) in throwaway repositories: the release
# commit, commits after it, a release after that, a shallow clone, and no repository at all.
#
#   version_test.sh CMAKE VERSION_CMAKE
set -euo pipefail
cmake=$1 module=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Git neither above the throwaway folder nor with the user's own settings.
export GIT_CEILING_DIRECTORIES=$work HOME=$work GIT_CONFIG_NOSYSTEM=1
failures=0

# expect DIR VERSION WANT: what the module says for a build of DIR at VERSION.
expect() {
  local got
  got=$("$cmake" -DSOURCE_DIR="$1" -DVERSION="$2" -P "$module")
  if [[ $got != "$3" ]]; then
    echo "FAIL: $1 at $2 says '$got', not '$3'"
    failures=$((failures + 1))
  fi
}
commit() { git -C "$repo" commit -q --allow-empty -m "$1"; }
head() { git -C "$repo" rev-parse --short=7 HEAD; }

repo=$work/repo
git init -q "$repo"
git -C "$repo" config user.email test@example.invalid
git -C "$repo" config user.name test
echo 'project(Test VERSION 1.1.0 LANGUAGES CXX)' >"$repo/CMakeLists.txt"
git -C "$repo" add CMakeLists.txt
commit "the release"
expect "$repo" 1.1.0 1.1.0
commit "a change"
commit "another change"
expect "$repo" 1.1.0 "1.1.0+2.g$(head)"
# A change elsewhere in the file is no release.
echo '# a comment' >>"$repo/CMakeLists.txt"
git -C "$repo" commit -q -am "a comment"
expect "$repo" 1.1.0 "1.1.0+3.g$(head)"
sed -i 's/1\.1\.0/1.2.0/' "$repo/CMakeLists.txt"
git -C "$repo" commit -q -am "the next release"
expect "$repo" 1.2.0 1.2.0
commit "after it"
expect "$repo" 1.2.0 "1.2.0+1.g$(head)"
# A version that no commit set (a build whose CMakeLists.txt is not committed yet).
expect "$repo" 1.3.0 "1.3.0+g$(head)"

git clone -q --depth 1 "file://$repo" "$work/shallow"
repo=$work/shallow
expect "$repo" 1.2.0 "1.2.0+g$(head)"

mkdir "$work/plain"
cp "$work/repo/CMakeLists.txt" "$work/plain/"
expect "$work/plain" 1.2.0 1.2.0

((failures == 0)) || exit 1
echo "the versions of releases, later commits, a shallow clone and a plain folder are right"
