#!/bin/sh
# Runs a test as a normal user would run the program: as root (CI runs as
# root), without the privilege to read and write past file permissions, so
# that a read-only folder is read-only for the test too.
if [ "$(id -u)" = 0 ]; then
    exec setpriv --bounding-set=-dac_override,-dac_read_search -- "$@"
fi
exec "$@"
