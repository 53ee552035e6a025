#!/usr/bin/env bash
# Installs what is missing, builds Quorvane with its tests and runs the whole
# suite, then the Windows part's suite under Wine (scripts/test-windows.sh).
# With --sanitize the build uses AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-asan/), and the Windows part is left out.
# Without it, the fuzz targets run after the suites (scripts/fuzz.sh).
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."

build=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  flags=(-DQUORVANE_SANITIZE=ON -DQUORVANE_BENCH=OFF)
  # The kill harnesses look for lost data, which the plain build's 100 seeds
  # cover; here they look for memory faults, and 25 seeds keep CI's time.
  export QUORVANE_KILL_SEEDS="${QUORVANE_KILL_SEEDS:-25}"
  # On a server, each seed also copies a database there: 10 seeds.
  export QUORVANE_KILL_SERVER_SEEDS="${QUORVANE_KILL_SERVER_SEEDS:-10}"
  # The recording taken back whole covers 10,000 contacts in the plain build;
  # here 1,000 look for the same memory faults in a tenth of the time.
  export QUORVANE_UNDO_CONTACTS="${QUORVANE_UNDO_CONTACTS:-1000}"
fi

scripts/deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_WERROR=ON "${flags[@]}"
cmake --build "$build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
(cd "$build" && ctest --output-on-failure -j2)

if [ "$build" = build ]; then
  scripts/test-windows.sh
  # The decoders of bytes from another process, fuzzed for a bounded time
  # (QUORVANE_FUZZ_SECONDS per target, 60 unless set; 0 leaves them out).
  if [ "${QUORVANE_FUZZ_SECONDS:-60}" != 0 ]; then
    scripts/fuzz.sh "${QUORVANE_FUZZ_SECONDS:-60}"
  fi
fi
