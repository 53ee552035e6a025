#!/bin/sh
# A throwaway PostgreSQL server for the tests, from Debian's packages:
#   cluster.sh start DIR [--durable]
#                            a new cluster in DIR, listening only on a socket in DIR
#                            (--durable: with the server's own syncs, for benchmarks)
#   cluster.sh stop DIR      stops it and removes DIR
#   cluster.sh pause DIR     stops the server, keeping its data (a server that went away)
#   cluster.sh resume DIR    starts it again on the same data
# The server runs as the user "postgres" when this runs as root (as CI does:
# the server refuses to run as root), else as the caller. Clients connect
# with host=DIR user=cmhost (trusted: only the socket, in a folder of its own).
set -eu
command=$1
dir=$(realpath -m "$2")
durable=${3:-}
bindir=$(pg_config --bindir 2>/dev/null || true)
if [ ! -x "$bindir/pg_ctl" ]; then
    bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
fi

as_owner() {
    if [ "$(id -u)" = 0 ]; then
        setpriv --reuid=postgres --regid=postgres --clear-groups -- "$@"
    else
        "$@"
    fi
}

stop_server() {
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 ||
            as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
}

start_server() {
    # No durability is asked of a test server: no syncs. Up to 200 clients
    # (several desktops, each with its connections).
    syncs="-c fsync=off -c full_page_writes=off"
    if [ "$durable" = --durable ]; then
        syncs=""
    fi
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -c listen_addresses='' $syncs -c max_connections=200" \
        start >/dev/null
}

case $command in
start)
    stop_server
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$(id -u)" = 0 ]; then
        chown postgres:postgres "$dir"
    fi
    as_owner "$bindir/initdb" -D "$dir/data" -U cmhost --auth=trust -E UTF8 --locale=C.UTF-8 -N \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    start_server || { cat "$dir/server.log" >&2; exit 1; }
    ;;
stop)
    stop_server
    rm -rf "$dir"
    ;;
pause)
    stop_server
    ;;
resume)
    start_server
    ;;
*)
    echo "usage: $0 start|stop|pause|resume DIR" >&2
    exit 2
    ;;
esac
