#!/usr/bin/env bash
# Installs what is missing, builds Quorvane and cmhost, starts cmhost (the
# contact manager, with its window) on a demo database (made on first use, kept
# in ${XDG_DATA_HOME:-~/.local/share}/quorvane-demo) and opens Quorvane's window
# beside it. Pick a contact or a lookup in cmhost, record in Quorvane, and the
# record shows in cmhost's history pane. The demo ends with cmhost's window.
#
#   scripts/demo.sh                 build and run
#   scripts/demo.sh --for SECONDS   a smoke run: after SECONDS, check that cmhost
#                                   answers and both windows came up, say what was
#                                   checked, end both; exit code 1 if a check failed
#   scripts/demo.sh --new           make the demo database afresh
#   scripts/demo.sh --team          a team: a local PostgreSQL server and two
#                                   desktops (two cmhost windows, two Quorvanes,
#                                   each pair on a session bus of its own) on
#                                   one database
#   scripts/demo.sh --help          this text
#
# What it changes on your desktop: it adds "Contact Manager (cmhost)" and
# "Quorvane" to the desktop's menu and makes cmhost the default program for
# .cmdb files, for your user only (~/.local/share/applications, icons and MIME
# type there, ~/.config/mimeapps.list). `scripts/install-desktop.sh --remove`
# takes all of it away again; the demo database stays in quorvane-demo/.
#
# Without a session bus the two programs get one of their own
# (dbus-run-session); without a display they run under Xvfb (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=""
fresh=""
inner=""
team=""
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --for) seconds="${2:?--for needs a number of seconds}"; shift 2 ;;
    --new) fresh=1; shift ;;
    --team) team=1; shift ;;
    --inner) inner=1; shift ;;
    -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "demo.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

build="${QUORVANE_BUILD:-$root/build}"
quorvane="$build/src/quorvane"
cmhost="$build/standin/cmhost"

if [ -z "$inner" ]; then
  # 1. What building and running need.
  scripts/deps.sh
  # 2. Build the two programs.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build" --target quorvane cmhost
  # Opening a *.cmdb file starts cmhost on it (how the program restarts the contact
  # manager); cmhost and Quorvane get launchers in the desktop's menu.
  echo "demo.sh: adding Contact Manager (cmhost) and Quorvane to your desktop's menu, and making cmhost" \
       "the default program for .cmdb files (for your user only);" \
       "scripts/install-desktop.sh --remove takes them away again." >&2
  scripts/install-desktop.sh "$cmhost" "$quorvane" >/dev/null

  # 3. A session bus and a display, where the machine has none.
  wrap=()
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "demo.sh: no display; running under Xvfb (nothing will show on screen)." >&2
    wrap+=(xvfb-run -a -s "-screen 0 1024x768x24 -noreset")
  fi
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    wrap+=(dbus-run-session --)
  fi
  exec "${wrap[@]}" "$0" "${args[@]}" --inner
fi

demo="${XDG_DATA_HOME:-$HOME/.local/share}/quorvane-demo"

# --team: a throwaway PostgreSQL server (the tests' own, tests/postgres/cluster.sh,
# with the server's durable settings), one database made afresh, and two
# desktops, each with its own session bus, cmhost window (as another user) and
# Quorvane. Hold a contact in one window (Contact > Hold as another user) and
# record for all contacts in the other Quorvane: the held contact gets the
# locked-contact box, the others their records, which show in both windows.
if [ -n "$team" ]; then
  # The server's folder is one its own user can reach (it runs as "postgres"
  # when the demo runs as root).
  server=$(mktemp -d /tmp/quorvane-team.XXXXXX)
  chmod 755 "$server"
  mkdir -p "$demo"
  "$root/tests/postgres/cluster.sh" start "$server" --durable
  desktops=()
  end_team() {
    for p in "${desktops[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    "$root/tests/postgres/cluster.sh" stop "$server"
  }
  trap end_team EXIT
  psql -q -h "$server" -U cmhost -d postgres -c "CREATE DATABASE team" \
    -c "ALTER DATABASE team SET synchronous_commit = off" >/dev/null
  connection="host=$server user=cmhost dbname=team"
  "$cmhost" create "$connection" --contacts 60 --users 4 --force
  mapfile -t users < <("$cmhost" show "$connection" users --json | grep -o '"id": *"[^"]*"' | cut -d'"' -f4)
  for d in 1 2; do
    mkdir -p "$demo/desk$d"
    dbus-run-session -- bash -c '
      "$1" serve "$2" --app-folder "$3" --user "$4" &
      host=$!
      for _ in $(seq 1 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.NameHasOwner string:example.quorvane.ContactManager 2>/dev/null |
          grep -q "boolean true" && break
        sleep 0.1
      done
      "$5"
      wait "$host"' desktop "$cmhost" "$connection" "$demo/desk$d" "${users[$((d - 1))]}" "$quorvane" &
    desktops+=($!)
  done
  echo "demo.sh: two desktops share the database team on a local server ($server)." >&2
  if [ -n "$seconds" ]; then
    sleep "$seconds"
  else
    wait
  fi
  exit 0
fi

# 4. The demo database, made once.
database="$demo/demo.cmdb"
appFolder="$demo/cm"
mkdir -p "$demo" "$appFolder"
if [ -n "$fresh" ] || [ ! -f "$database" ]; then
  "$cmhost" create "$database" --contacts 60 --users 4 --force
fi

# 5. cmhost on the session bus, unless one already serves there.
name=example.quorvane.ContactManager
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null | grep -q "boolean true"
}
host_pid=""
# The contact manager the demo started ends with it: the one it started, or
# the one the desktop brought back after a restart (closed as its user would).
stop_host() {
  [ -n "$host_pid" ] || return 0
  if owned; then
    "$cmhost" ctl close >/dev/null 2>&1 || true
    for _ in $(seq 1 100); do owned || break; sleep 0.1; done
  fi
  if kill -0 "$host_pid" 2>/dev/null; then
    kill "$host_pid" 2>/dev/null || true
  fi
  wait "$host_pid" 2>/dev/null || true
}
trap stop_host EXIT
if owned; then
  echo "demo.sh: a contact manager already serves on this bus; using it." >&2
else
  "$cmhost" serve "$database" --app-folder "$appFolder" &
  host_pid=$!
  for _ in $(seq 1 100); do
    owned && break
    kill -0 "$host_pid" 2>/dev/null || { echo "demo.sh: cmhost ended before it served" >&2; exit 1; }
    sleep 0.1
  done
  owned || { echo "demo.sh: cmhost did not take $name" >&2; exit 1; }
fi

# A smoke run: Quorvane for SECONDS, then what a user would look for: cmhost
# answers, both windows are up, and Quorvane loaded and registered with cmhost.
smoke_run() {
  local seconds=$1 failed=0 status windows
  "$quorvane" &
  local quorvane_pid=$!
  sleep "$seconds"
  if status=$("$cmhost" ctl status 2>&1); then
    echo "demo.sh: checked: cmhost answers on the session bus: $status" >&2
  else
    echo "demo.sh: FAILED: cmhost did not answer: $status" >&2
    failed=1
  fi
  if ! kill -0 "$quorvane_pid" 2>/dev/null; then
    local code=0
    wait "$quorvane_pid" || code=$?
    echo "demo.sh: FAILED: Quorvane ended before $seconds seconds (exit code $code)" >&2
    failed=1
  elif [[ $status != *'"registeredPrograms":'[1-9]* ]]; then
    echo "demo.sh: FAILED: Quorvane runs but did not load its window (it is not registered with cmhost)" >&2
    failed=1
  else
    echo "demo.sh: checked: Quorvane loaded its window and registered with cmhost" >&2
  fi
  if [ -n "${DISPLAY:-}" ] && command -v xwininfo >/dev/null; then
    windows=$(xwininfo -root -tree 2>/dev/null || true)
    for title in '"Quorvane"' ' — cmhost"'; do
      if grep -qF -- "$title" <<<"$windows"; then
        echo "demo.sh: checked: the window ${title//\"/} is up on $DISPLAY" >&2
      else
        echo "demo.sh: FAILED: no window ${title//\"/} on $DISPLAY" >&2
        failed=1
      fi
    done
  else
    echo "demo.sh: not checked: the windows themselves (no X display, or xwininfo missing)" >&2
  fi
  kill "$quorvane_pid" 2>/dev/null || true
  wait "$quorvane_pid" 2>/dev/null || true
  [ "$failed" -eq 0 ] && echo "demo.sh: the smoke run passed." >&2
  return "$failed"
}

# 6. Quorvane beside it (or for the time asked). Quorvane records once per
#    run; while cmhost's window is open, Enter starts it again.
status=0
if [ -n "$seconds" ]; then
  smoke_run "$seconds" || exit 1
  exit 0
fi
cat >&2 <<EOF
demo.sh: cmhost (the contact manager) and Quorvane are open.
  - In cmhost, click a contact: it is the current contact. For a lookup, use
    cmhost's Lookup menu ("Current lookup" records for the lookup cmhost shows
    when OK is pressed).
  - In Quorvane, pick an activity, a result and a target, and press OK: the
    record shows in cmhost's History pane, and the contact's date fields move.
EOF
# cmhost is open while a contact manager serves on the bus: the one started
# above, or the one the desktop starts again when Quorvane restarts it
# (Options > Integrate with ACT!), or when cmhost's File > Open hands over.
host_open() { owned; }
# Right after Quorvane ends, a restart it asked for may still be bringing the
# contact manager back: it is given a few seconds.
host_back() {
  owned && return 0
  echo "demo.sh: waiting for the contact manager to come back..." >&2
  for _ in $(seq 1 100); do
    owned && return 0
    sleep 0.1
  done
  return 1
}
while :; do
  "$quorvane" || status=$?
  # Only an interactive run goes round again, and only while cmhost is open.
  if [ ! -t 0 ] || ! host_back; then
    break
  fi
  echo "demo.sh: Quorvane has ended. Press Enter to start it again; close cmhost's window to end the demo." >&2
  started=""
  while host_open; do
    if read -r -t 1 _; then started=1; break; fi
  done
  [ -n "$started" ] || break
done
exit "$status"
