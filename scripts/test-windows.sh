#!/usr/bin/env bash
# The Windows part of Quorvane: installs what is missing, cross-builds with
# mingw-w64 what needs no Qt (the automation core, its COM transport, their
# tests with the echo test server, the COM benchmark) in build-windows/, and
# runs the tests under Wine in a prefix of that folder's own, made on first
# use. Needs no display.
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."

build=build-windows
scripts/deps.sh --windows
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_WERROR=ON
cmake --build "$build"

# Wine's processes for the prefix (its server, a test server left behind by a
# failed test) end with this script.
export WINEPREFIX="$PWD/$build/wine-prefix"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
(cd "$build" && ctest --output-on-failure -j2)
