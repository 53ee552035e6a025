#!/usr/bin/env bash
# Makes the Debian packages of a Release build (default build-release/, made
# and built when missing), checks them, installs them on this machine and
# makes a recording with the installed programs under Xvfb:
#
#   scripts/package.sh [BUILD-FOLDER] [--no-install] [--keep-installed]
#
# 1. `cmake --build BUILD --target package`: quorvane_*.deb and cmhost_*.deb;
# 2. lintian on both (fails on an error; the warnings left are explained in
#    README.md, "Install"), appstreamcli validate on their metainfo;
# 3. apt-get install ./BUILD/*.deb (as root, or through sudo), unless
#    --no-install;
# 4. the installed /usr/bin/cmhost and /usr/bin/quorvane, under Xvfb on a
#    session bus of their own: a contact selected in cmhost's window, a call
#    recorded in Quorvane's, both through accessibility (AT-SPI) actions, and
#    the record found in the database (tests/accessibility/tst_atspi.py);
# 5. the packages removed again (purged), so that the machine is left as it was
#    and a later run of the suite meets no system-wide MIME type or desktop
#    entry of ours, unless they were installed before or --keep-installed.
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."

build=build-release
install=1
keep=""
for arg in "$@"; do
  case "$arg" in
    --no-install) install="" ;;
    --keep-installed) keep=1 ;;
    -*) echo "package.sh: unknown option $arg" >&2; exit 2 ;;
    *) build=$arg ;;
  esac
done

scripts/deps.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_WERROR=ON
fi
rm -f "$build"/*.deb
cmake --build "$build" --target package
debs=("$build"/*.deb)
echo "package.sh: made ${debs[*]}"

# lintian runs as root in CI; --fail-on error: warnings are reported, not fatal.
lintian --allow-root --fail-on error --info "${debs[@]}"
appstreamcli validate --no-net "$build"/metainfo/*.metainfo.xml

[ -n "$install" ] || exit 0
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
installed_before() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
if installed_before quorvane || installed_before cmhost; then keep=1; fi
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$(realpath "${debs[0]}")" \
  "$(realpath "${debs[1]}")"
for program in cmhost quorvane; do
  echo "package.sh: installed $(command -v "$program"): $("$program" --version)"
done
man -w cmhost quorvane >/dev/null

# A recording with the installed programs, through their windows.
CMHOST=/usr/bin/cmhost QUORVANE=/usr/bin/quorvane \
  tests/accessibility/run.sh TestAtspi.test_recording_through_accessible_actions

if [ -z "$keep" ]; then
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq quorvane cmhost
  echo "package.sh: removed the packages again (--keep-installed keeps them)"
fi
