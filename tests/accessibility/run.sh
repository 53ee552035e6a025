#!/bin/sh
# Runs tst_atspi.py (with its arguments) under an X server and a session bus of
# its own. The X server's number is searched from a random start, so that two
# runs started at once on a shared machine do not take the same one (nor the
# accessibility bus that at-spi names after the display), and the test starts
# once the server answers. -noreset: the server would reset when its last
# client (the check) leaves, and refuse the next one meanwhile.
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
here=$(cd "$(dirname "$0")" && pwd)
start=$(( $(od -An -N2 -tu2 /dev/urandom) % 2000 + 200 ))
exec xvfb-run -a -n "$start" -s "-screen 0 1280x1024x24 -noreset" sh -c '
  tries=0
  until xwininfo -root >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then
      echo "run.sh: the X server on $DISPLAY does not answer" >&2
      exit 1
    fi
    sleep 0.1
  done
  exec dbus-run-session -- /usr/bin/python3 "$0" "$@"' "$here/tst_atspi.py" "$@"
