#!/usr/bin/env bash
# Installs the Debian packages that building, testing, packaging and running
# Quorvane need, when any is missing (scdoc makes the manual pages; dpkg-dev,
# fakeroot, file, lintian and appstream make and check the Debian packages;
# at-spi2-core and python3-pyatspi let the tests read the windows as a screen
# reader does; adwaita-qt6 is the dark style the windows are tried under).
# Runs apt-get as root, through sudo when needed.
# With --windows, also what cross-building the Windows part and running its
# tests under Wine need (scripts/test-windows.sh).
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

packages=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libsqlite3-dev libsystemd-dev libcsv-dev
  postgresql postgresql-common libpq-dev
  clang libclang-rt-14-dev
  dbus dbus-bin dbus-daemon
  xvfb xauth libxcb1-dev imagemagick fonts-dejavu-core fonts-dejavu-extra
  xdg-utils shared-mime-info desktop-file-utils libglib2.0-bin libfile-mimeinfo-perl
  util-linux
  scdoc man-db bash-completion dpkg-dev fakeroot file lintian appstream
  at-spi2-core python3-pyatspi python3-gi gir1.2-atspi-2.0 adwaita-qt6 x11-utils
)
if [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix googletest wine wine64 util-linux)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
