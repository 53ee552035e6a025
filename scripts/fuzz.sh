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
# Inputs as large as the protocol allows: a call's payload of 16 MiB and a
# reply's of 64 MiB (ObjectExporter::maxPayloadBytes, maxReplyBytes), after
# the target's first byte. The largest of them (written here, too large to
# keep in the repository) run once each first; the fuzzing may then grow
# inputs up to that size.
rm -rf build-fuzz/largest
build-fuzz/fuzz_make_seeds build-fuzz/largest --largest >/dev/null
for t in "${targets[@]}"; do
  case $t in
    call) max_len=$((16 * 1024 * 1024 + 1)) ;;
    reply) max_len=$((64 * 1024 * 1024 + 1)) ;;
    *) max_len=65536 ;;
  esac
  mkdir -p "build-fuzz/corpus/$t"
  echo "fuzz_$t: $seconds s, inputs up to $max_len bytes"
  status=0
  log=build-fuzz/fuzz_$t.largest.log
  if [ -d "build-fuzz/largest/$t" ]; then
    build-fuzz/fuzz_$t -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build-fuzz/artifacts/"$t"- \
      build-fuzz/largest/"$t"/* >"$log" 2>&1 || status=$?
    grep -E "^Executed .* in [0-9]+ ms" "$log" | sed "s|build-fuzz/largest/||" || true
  fi
  if [ "$status" -eq 0 ]; then
    log=build-fuzz/fuzz_$t.log
    build-fuzz/fuzz_$t -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
      -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/"$t"- \
      "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
    grep -E "^Done|^stat::(new_units_added|peak_rss_mb)" "$log" || true
  fi
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz_$t failed (exit $status); the input is in build-fuzz/artifacts/, the log in $log" >&2
    exit 1
  fi
done
