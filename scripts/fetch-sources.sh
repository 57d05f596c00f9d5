#!/usr/bin/env bash
# Fetches Debian's source packages of the workbook libraries that the Windows cross build and the
# page build from source (cmake/WorkbookFromSource.cmake): expat and zlib (whose contrib/minizip
# gives zip and unzip), of the machine's own Debian release and archive. Each is unpacked with
# Debian's patches applied into the cache folder, as DIR/expat and DIR/zlib; a package whose newest version is already there is not fetched again.
#
#   scripts/fetch-sources.sh [DIR]   # DIR: $TABREL_SOURCES_DIR, else /var/cache/tabrel-sources
#
# apt adds a deb-src entry beside each deb entry of the machine (same archive, suites,
# components and keyring, file /etc/apt/sources.list.d/tabrel-deb-src.*), so the sources are
# checked against the archive's signed index as packages are. A configure with another folder:
# cmake --preset mingw -DTABREL_WORKBOOK_SOURCES=DIR.
set -euo pipefail

packages=(expat zlib)
cache=${1:-${TABREL_SOURCES_DIR:-/var/cache/tabrel-sources}}
src_list=/etc/apt/sources.list.d/tabrel-deb-src

sudo=""
[[ $(id -u) -eq 0 ]] || sudo=sudo

note() { echo "fetch-sources: $*" >&2; }

# The deb-src stanzas for the machine's deb822 entries: each enabled stanza whose types hold deb
# but not deb-src, with its types replaced (URIs, suites, components, Signed-By kept).
deb822_sources() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file && $file != "$src_list.sources" ]] || continue
    awk '
      function flush() {
        if (stanza != "" && has_deb && !has_src && !disabled) printf "%s\n", stanza
        stanza = ""; has_deb = 0; has_src = 0; disabled = 0
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      tolower($1) == "types:" {
        for (i = 2; i <= NF; i++) { if ($i == "deb") has_deb = 1; if ($i == "deb-src") has_src = 1 }
        stanza = stanza "Types: deb-src\n"; next
      }
      tolower($1) == "enabled:" && tolower($2) == "no" { disabled = 1 }
      { stanza = stanza $0 "\n" }
      END { flush() }
    ' "$file"
  done
}

# The same for one-line entries (sources.list and *.list).
one_line_sources() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file && $file != "$src_list.list" ]] || continue
    sed -n 's/^[ \t]*deb[ \t]\+/deb-src /p' "$file"
  done
}

# Writes $1 with the text on standard input when it differs; returns 0 when it wrote.
install_if_changed() {
  local target=$1 text
  text=$(cat)
  if [[ -z $text ]]; then
    [[ -e $target ]] || return 1
    $sudo rm -f "$target"
    return 0
  fi
  [[ -f $target && $(cat "$target") == "$text" ]] && return 1
  printf '%s\n' "$text" | $sudo tee "$target" >/dev/null
}

configure_apt() {
  local changed=0
  deb822_sources | install_if_changed "$src_list.sources" && changed=1
  one_line_sources | install_if_changed "$src_list.list" && changed=1
  if ((changed)) || [[ -z $(apt-cache showsrc --only-source zlib 2>/dev/null) ]]; then
    note "updating apt's package lists for the deb-src entries"
    $sudo apt-get update -qq
  fi
}

# The versions of source package $1 that apt knows, newest first.
versions_of() {
  local versions=() v i j
  mapfile -t versions < <(apt-cache showsrc --only-source "$1" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -u)
  for ((i = 1; i < ${#versions[@]}; i++)); do
    for ((j = i; j > 0; j--)); do
      dpkg --compare-versions "${versions[j]}" gt "${versions[j - 1]}" || break
      v=${versions[j]}
      versions[j]=${versions[j - 1]}
      versions[j - 1]=$v
    done
  done
  ((${#versions[@]} == 0)) || printf '%s\n' "${versions[@]}"
}

unpacked_version() {
  [[ -f $cache/$1/debian/changelog ]] || return 0
  dpkg-parsechangelog -l "$cache/$1/debian/changelog" -S Version 2>/dev/null || true
}

# A version that the archive's index lists but does not serve (a 404) is remembered for a day in
# $cache/.unavailable, so that the runs in between neither wait for it nor report it again.
recently_unavailable() {
  local now
  now=$(date +%s)
  [[ -f $cache/.unavailable ]] &&
    awk -v p="$1" -v v="$2" -v now="$now" \
      '$1 == p && $2 == v && now - $3 < 86400 { found = 1 } END { exit !found }' \
      "$cache/.unavailable"
}

remember_unavailable() {
  local kept=""
  [[ -f $cache/.unavailable ]] &&
    kept=$(awk -v p="$1" -v v="$2" '$1 != p || $2 != v' "$cache/.unavailable")
  printf '%s%s %s %s\n' "${kept:+$kept$'\n'}" "$1" "$2" "$(date +%s)" >"$cache/.unavailable"
}

# Downloads version $2 of source package $1 and unpacks it in place of the cache's tree.
fetch() {
  local pkg=$1 version=$2 work
  work=$(mktemp -d "$cache/.fetch-$pkg.XXXXXX")
  # apt downloads as its own user when it may write there.
  chmod 755 "$work"
  if id _apt >/dev/null 2>&1; then chown _apt "$work" 2>/dev/null || true; fi
  if ! (cd "$work" && apt-get source --download-only -qq "$pkg=$version" >/dev/null); then
    rm -rf "$work"
    return 1
  fi
  # apt has checked every file against the archive's signed index, so dpkg-source needs no
  # keyring of the maintainers' signatures; it unpacks and applies Debian's patches.
  dpkg-source -q --no-check -x "$work"/*.dsc "$work/tree" >/dev/null
  rm -rf "${cache:?}/$pkg"
  mv "$work/tree" "$cache/$pkg"
  rm -rf "$work"
}

if [[ ! -d $cache || ! -w $cache ]]; then
  $sudo mkdir -p "$cache"
  [[ -z $sudo ]] || $sudo chown "$(id -u):$(id -g)" "$cache"
fi
exec 9>"$cache/.lock"
flock 9
note "Debian's sources of libxlsxwriter, expat and zlib, for the Windows build and the page," \
  "in $cache"

configure_apt

status=0
for pkg in "${packages[@]}"; do
  have=$(unpacked_version "$pkg")
  mapfile -t versions < <(versions_of "$pkg")
  if ((${#versions[@]} == 0)); then
    if [[ -n $have ]]; then
      note "$pkg: apt knows no source package; keeping $have in $cache/$pkg"
      continue
    fi
    note "$pkg: apt knows no source package (is there a deb entry for Debian's archive?)"
    status=1
    continue
  fi
  done_pkg=0
  for version in "${versions[@]}"; do
    if [[ $version == "$have" ]]; then
      done_pkg=1
      break
    fi
    recently_unavailable "$pkg" "$version" && continue
    if fetch "$pkg" "$version"; then
      note "$pkg: $version unpacked into $cache/$pkg"
      done_pkg=1
      break
    fi
    # An index may list a version whose files the archive no longer (or not yet) serves.
    remember_unavailable "$pkg" "$version"
    note "$pkg: $version could not be downloaded; trying the next older version"
  done
  if ((!done_pkg)); then
    if [[ -n $have ]]; then
      note "$pkg: no listed version could be downloaded; keeping $have in $cache/$pkg"
    else
      note "$pkg: no listed version could be downloaded"
      status=1
    fi
  elif [[ $version != "${versions[0]}" ]]; then
    note "$pkg: using $version, not the newest listed ${versions[0]}"
  fi
done
exit $status
