#!/usr/bin/env bash
# Tries the Windows installer under Wine, in a Wine prefix of its own that it removes again, on
# a display of its own (xvfb-run):
#   1. a silent install into a chosen folder (/S /D=): the files of the install() rules, the
#      Start menu entry, the uninstall entry; tabrel-csv.exe runs from there; a silent
#      uninstall leaves nothing;
#   2. an older version (built here, with a file that the new one lacks) into the default
#      folder, a user's own files put beside it, then the new version over it: the new files,
#      the older one's extra file gone, the user's files kept, one uninstall entry; then the
#      uninstaller that the entry names takes away everything but the user's files;
#   3. with the installed program running: a silent uninstall and a silent install over it
#      fail (exit code 2) and change nothing, the uninstall entry kept; once the program has
#      ended, both work;
#   4. the older version over this one, silently: refused (exit code 3), this one kept;
#   5. the same interactively, driven through the windows (ui/testing/installer_driver): the
#      title without a trailing blank, the welcome page, the box that names the program's file
#      in use and asks to close it (Cancel changes nothing, Retry after closing goes on), and
#      the question before an older version replaces a newer one.
# Usage: packaging/installer_test.sh BUILD_DIR INSTALLER.exe   (BUILD_DIR: the mingw build)
set -euo pipefail

if [[ "${1:-}" != --on-display ]]; then
  (($# == 2)) || { echo "usage: $0 BUILD_DIR INSTALLER.exe" >&2; exit 2; }
  work=$(mktemp -d /tmp/tabrel-installer.XXXXXX)
  trap 'WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  # No menu entries or file associations for the desktop outside the prefix.
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  mkdir "$WINEPREFIX"
  xvfb-run -a bash "$0" --on-display "$(realpath "$1")" "$(realpath "$2")" "$work"
  exit
fi
build=$2 installer=$3 work=$4
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[[ -n $version ]] || { echo "no CPACK_PACKAGE_VERSION in $build/CPackConfig.cmake" >&2; exit 1; }
old_version=0.9.0
product="Tabrel CSV Converter"
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
drive_c="$WINEPREFIX/drive_c"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs a Windows program and waits until every process of the prefix has ended: an NSIS
# uninstaller copies itself to the temporary folder, starts that copy and returns at once.
run() {
  local status=0
  wine "$@" || status=$?
  wineserver -w
  return "$status"
}

# What `cmake --install` puts in place, stripped as CPack strips: the files the installer
# must install, named as paths under the install folder.
stage="$work/stage"
cmake --install "$build" --prefix "$stage" --strip >/dev/null
expected=$(cd "$stage" && find . -type f | sed 's|^\./||' | sort)

listing() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }

# A program's bytes without the two fields of its PE header that strip sets anew each time:
# the time stamp and the checksum (at 8 and 88 bytes past the header's offset, which is at 60).
pe_stable_copy() {
  cp "$1" "$2"
  local header field
  header=$(od -An -tu4 -j60 -N4 "$2" | tr -d ' ')
  for field in 8 88; do
    printf '\0\0\0\0' | dd of="$2" bs=1 seek=$((header + field)) conv=notrunc status=none
  done
}

same_bytes() {
  [[ $1 != *.exe ]] && { cmp -s "$1" "$2"; return; }
  pe_stable_copy "$1" "$work/a.exe"
  pe_stable_copy "$2" "$work/b.exe"
  cmp -s "$work/a.exe" "$work/b.exe"
}

# The uninstall entry as `reg query` prints it; reg's exit status is 1 without the entry.
read_entry() { wine reg query "$key" 2>&1 | tr -d '\r'; }

# One value from read_entry's output, or nothing when the entry lacks it.
entry_value() { sed -n "s/^ *$2 \{4\}REG_[A-Z_]* \{4\}//p" <<<"$1"; }

# Every entry in the system's list of programs that bears the product's name.
entry_count() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | grep -cx " *DisplayName \{4\}REG_SZ \{4\}$product" || true
}

# The installed folder holds the staged files, each the same bytes, the uninstaller and the
# extra files given after it, and nothing else.
expect_installed() {
  local dir=$1 want path
  shift
  want=$(printf '%s\n' "$expected" Uninstall.exe "$@" | sort)
  [[ $(listing "$dir") == "$want" ]] ||
    fail "$dir holds: $(listing "$dir" | tr '\n' ' '); expected: $(tr '\n' ' ' <<<"$want")"
  while read -r path; do
    same_bytes "$stage/$path" "$dir/$path" || fail "$dir/$path differs from the build's"
  done <<<"$expected"
}

expect_registered() {
  local windows_dir=$1 want_version=$2 entry name want actual
  entry=$(read_entry) || fail "no uninstall entry: $entry"
  while IFS='|' read -r name want; do
    actual=$(entry_value "$entry" "$name")
    [[ $actual == "$want" ]] ||
      fail "uninstall entry: $name is '$actual', expected '$want'; the entry: $entry"
  done <<VALUES
DisplayName|$product
DisplayVersion|$want_version
Publisher|Tabrel CSV Converter maintainers
InstallLocation|$windows_dir
UninstallString|"$windows_dir\\Uninstall.exe"
NoModify|0x1
NoRepair|0x1
VALUES
  [[ $(entry_count) == 1 ]] || fail "$(entry_count) uninstall entries named $product, expected 1"
  [[ -f $shortcut ]] || fail "no Start menu entry $shortcut"
  strings -a "$shortcut" 2>/dev/null | grep -qFx "$windows_dir\\bin\\tabrel-converter.exe" ||
    fail "the Start menu entry does not start $windows_dir\\bin\\tabrel-converter.exe"
}

expect_unregistered() {
  local entry
  ! entry=$(read_entry) || fail "the uninstall entry stays: $entry"
  [[ $(entry_count) == 0 ]] || fail "an uninstall entry named $product stays"
  [[ ! -e $shortcut ]] || fail "the Start menu entry stays"
}

wineboot -i >/dev/null 2>&1
wineserver -w

echo "== installer: silent install into a chosen folder"
# /D= comes last and unquoted (NSIS takes the rest of the command line); Wine quotes an
# argument with spaces, so this folder has none.
chosen='C:\TabrelTest\Converter'
chosen_unix="$drive_c/TabrelTest/Converter"
run "$installer" /S "/D=$chosen" || fail "the installer exited with $?"
expect_installed "$chosen_unix"
expect_registered "$chosen" "$version"
printed=$(wine "$chosen\\bin\\tabrel-csv.exe" --version | tr -d '\r') ||
  fail "tabrel-csv.exe --version exited with $?"
echo "installed tabrel-csv.exe --version: $printed"
grep -qw "$version" <<<"$printed" || fail "tabrel-csv.exe --version printed '$printed'"

echo "== installer: silent uninstall"
run "$chosen_unix/Uninstall.exe" /S || fail "the uninstaller exited with $?"
[[ ! -e $chosen_unix ]] || fail "$chosen_unix stays: $(listing "$chosen_unix" | tr '\n' ' ')"
[[ -d $drive_c/TabrelTest ]] || fail "the uninstaller removed the folder above the install folder"
expect_unregistered

echo "== installer: an older version, then this one over it"
# The older installer: the same files with an older version number and one file more.
mkdir "$work/extra"
echo "only in the older version" >"$work/extra/obsolete.txt"
cpack -G NSIS --config "$build/CPackConfig.cmake" -B "$work/old" \
  -D CPACK_PACKAGE_VERSION=$old_version -D CPACK_TABREL_FILE_VERSION=$old_version.0 \
  -D CPACK_PACKAGE_FILE_NAME=tabrel-csv-$old_version-win64 \
  -D "CPACK_INSTALLED_DIRECTORIES=$work/extra;." >/dev/null
default='C:\Program Files\Tabrel CSV Converter'
default_unix="$drive_c/Program Files/$product"
run "$work/old/tabrel-csv-$old_version-win64.exe" /S || fail "the older installer exited with $?"
expect_installed "$default_unix" obsolete.txt
expect_registered "$default" "$old_version"
# The user's own files in the install folder and in its bin folder: no installer or
# uninstaller of ours may remove them.
echo "user's sheet" >"$default_unix/my-sheet.csv"
echo "user's notes" >"$default_unix/bin/notes.txt"
user_files=(my-sheet.csv bin/notes.txt)

run "$installer" /S || fail "the installer exited with $? over the older version"
expect_installed "$default_unix" "${user_files[@]}"
expect_registered "$default" "$version"

echo "== installer: the uninstall entry's uninstaller, silently"
uninstall=$(entry_value "$(read_entry)" UninstallString)
uninstall=${uninstall//\"/}
[[ -n $uninstall ]] || fail "the uninstall entry has no UninstallString"
run "$uninstall" /S || fail "the uninstaller exited with $?"
[[ $(listing "$default_unix") == "$(printf '%s\n' "${user_files[@]}" | sort)" ]] ||
  fail "after uninstalling, $default_unix holds: $(listing "$default_unix" | tr '\n' ' ')"
[[ $(find "$default_unix" -type d | wc -l) == 2 ]] ||
  fail "after uninstalling, $default_unix has folders besides bin (which holds the user's file)"
expect_unregistered

# The program from the install folder, running until stop_program; Wine starts it in its own
# process, whose Unix process is the one started here.
program_pid=""
start_program() {
  wine "$1\\bin\\tabrel-converter.exe" >/dev/null 2>&1 &
  program_pid=$!
  # Running once its file is mapped: Wine then refuses to open it for writing.
  local i
  for i in $(seq 100); do
    [[ -n $(wine tasklist 2>/dev/null | tr -d '\r' | grep -i tabrel-converter.exe) ]] && break
    sleep 0.2
  done
  sleep 1
}
stop_program() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
  wineserver -w
}

# Runs a program and returns its exit status (0 too). It must not leave a process behind: an
# uninstaller is run in place (_?=FOLDER), not through the copy of itself that it starts.
status_of() {
  local status=0
  wine "$@" >/dev/null 2>&1 || status=$?
  echo "$status"
}

echo "== installer: uninstall and install while the program runs, silently"
run "$installer" /S || fail "the installer exited with $?"
expect_installed "$default_unix" "${user_files[@]}"
start_program "$default"
# In place (_?=, which takes the rest of the command line, blanks and all): through a batch
# file, as Wine would quote it as one argument.
printf '"%s\\Uninstall.exe" /S _?=%s\r\nexit /b %%errorlevel%%\r\n' "$default" "$default" \
  >"$drive_c/uninstall-in-place.bat"
status=$(status_of cmd /c 'C:\uninstall-in-place.bat')
[[ $status == 2 ]] || fail "the uninstaller exited with $status while the program ran, expected 2"
expect_installed "$default_unix" "${user_files[@]}"
expect_registered "$default" "$version"
status=$(status_of "$installer" /S)
[[ $status == 2 ]] || fail "the installer exited with $status while the program ran, expected 2"
expect_installed "$default_unix" "${user_files[@]}"
expect_registered "$default" "$version"
stop_program
run "$installer" /S || fail "the installer exited with $? once the program had ended"
expect_installed "$default_unix" "${user_files[@]}"
expect_registered "$default" "$version"

echo "== installer: an older version over this one, silently"
status=$(status_of "$work/old/tabrel-csv-$old_version-win64.exe" /S)
[[ $status == 3 ]] || fail "the older installer exited with $status over a newer version, expected 3"
expect_installed "$default_unix" "${user_files[@]}"
expect_registered "$default" "$version"

if [[ -n ${TABREL_INSTALLER_DRIVER:-} ]]; then
  echo "== installer: the same interactively, through the windows"
  wine "$TABREL_INSTALLER_DRIVER" "$(winepath -w "$installer")" \
    "$(winepath -w "$work/old/tabrel-csv-$old_version-win64.exe")" "$default" "$product" ||
    fail "the interactive installer checks failed (exit status $?)"
  wineserver -w
  expect_installed "$default_unix" "${user_files[@]}"
  expect_registered "$default" "$version"
fi

run "$default_unix/Uninstall.exe" /S || fail "the uninstaller exited with $? at the end"
expect_unregistered

if ((failures)); then
  echo "installer: $failures checks failed" >&2
  exit 1
fi
echo "installer: install, upgrade and uninstall work"
