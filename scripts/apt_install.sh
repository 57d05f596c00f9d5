# apt_install SECONDS PACKAGE: installs the Debian package PACKAGE (as root, or through sudo),
# giving up after SECONDS; the package lists are updated once, before the first install. For
# the scripts that check routes through desktop spreadsheets, sourced by them.
sudo=""
[[ $(id -u) -eq 0 ]] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
updated=0
apt_install() {
  if ((!updated)); then
    echo "apt_install: updating apt's package lists" >&2
    $sudo apt-get update -qq
    updated=1
  fi
  echo "apt_install: installing $2 with what it needs (giving up after $1 s)" >&2
  timeout "$1" $sudo apt-get install -y -qq --no-install-recommends "$2" >/dev/null
}
