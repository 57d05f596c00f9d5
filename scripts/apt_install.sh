# apt_install SECONDS PACKAGE: installs the Debian package PACKAGE (as root, or through sudo),
# giving up after SECONDS; the package lists are updated once, before the first install. For
# the scripts that check routes through desktop spreadsheets, sourced by them.
sudo=""
[[ $(id -u) -eq 0 ]] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
updated=0
apt_install() {
  if ((!updated)); then
    $sudo apt-get update -qq
    updated=1
  fi
  timeout "$1" $sudo apt-get install -y -qq --no-install-recommends "$2" >/dev/null
}
