#!/usr/bin/env bash
# Peak memory (maximum resident set, /usr/bin/time) of the program against a
# bare Qt window of the same size, on a private bus with a cmhost serving
# 10,000 contacts and 100 users: the program's start-up to a loaded window,
# the real `quorvane` executable for a few seconds, and a recording for all
# contacts through the real window.
#
#   bench/memory/peak-memory.sh [BUILD_DIR]     (default build-rel; offscreen unless
#   QT_QPA_PLATFORM is set; under xvfb-run with QT_QPA_PLATFORM=xcb for a real X server)
set -euo pipefail
build=$(realpath "${1:-build-rel}")
if [ -z "${QUORVANE_BENCH_BUS:-}" ]; then
  exec dbus-run-session -- env QUORVANE_BENCH_BUS=private "$0" "$build"
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

"$build/standin/cmhost" create "$work/db.cmdb" --contacts 10000 --users 100 > /dev/null
"$build/standin/cmhost" serve "$work/db.cmdb" --app-folder "$work/app" 2> /dev/null &
for _ in $(seq 100); do "$build/standin/cmhost" ctl status > /dev/null 2>&1 && break; sleep 0.1; done

peak() { # label, command...
  local label=$1; shift
  /usr/bin/time -f "%M" -o "$work/peak" "$@" > /dev/null 2>&1 || true
  local kb; kb=$(tail -1 "$work/peak")
  printf '%-52s %8d KB\n' "$label" "$kb"
  echo "$kb" > "$work/last"
  if [ "$kb" -gt "$(cat "$work/most" 2>/dev/null || echo 0)" ]; then echo "$kb" > "$work/most"; fi
}

echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg); platform: $QT_QPA_PLATFORM"
peak "bare Qt window (356 x 386)" "$build/bench/startup/bench_bare_window" 356 386
bare=$(cat "$work/last")
rm -f "$work/most"
peak "program: start-up to the loaded window" "$build/bench/startup/bench_startup" --program
peak "quorvane, running for 4 s" timeout -s TERM 4 "$build/src/quorvane"
peak "program: recording for all 10,000 contacts" "$build/bench/window/bench_window_walk" --window
worst=$(cat "$work/most")
awk -v p="$worst" -v b="$bare" 'BEGIN { printf "ratio (the program at its highest / bare window): %.2f\n", p / b }'
"$build/standin/cmhost" ctl close > /dev/null 2>&1 || true
wait
