#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, and runs each for SECONDS
# (default 60) from its seed corpus. Fails on any crash, leak, timeout or
# sanitizer report; what made it fail stays in build-fuzz/artifacts/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]      (targets: call reply lookup vcard csv)
# New inputs that reach new code go to build-fuzz/corpus/ (not committed),
# so a later run goes on from where the last one stopped.
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(call reply lookup vcard csv)

CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz
mkdir -p build-fuzz/artifacts
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  echo "fuzz_$t: $seconds s"
  status=0
  build-fuzz/fuzz_$t -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/"$t"- \
    "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"build-fuzz/fuzz_$t.log" 2>&1 || status=$?
  grep -E "^Done|^stat::(new_units_added|peak_rss_mb)" "build-fuzz/fuzz_$t.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "build-fuzz/fuzz_$t.log" >&2
    echo "fuzz_$t failed (exit $status); the input is in build-fuzz/artifacts/, the log in build-fuzz/fuzz_$t.log" >&2
    exit 1
  fi
done
