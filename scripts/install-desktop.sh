#!/bin/sh
# Associates the contact-manager stand-in with its database files for the
# current user, so that "open" on a *.cmdb file (what the program does when it
# restarts the contact manager) runs `cmhost serve FILE`, and puts cmhost and
# Quorvane in the desktop's menu.
#
#   scripts/install-desktop.sh [PATH-TO-CMHOST [PATH-TO-QUORVANE]]
#                                                 install (defaults: build/standin/cmhost
#                                                 and build/src/quorvane, else those on the PATH)
#   scripts/install-desktop.sh --remove           remove again
#
# Writes $XDG_DATA_HOME/applications/cmhost.desktop and quorvane.desktop, their
# icons under $XDG_DATA_HOME/icons/hicolor, and
# $XDG_DATA_HOME/mime/packages/quorvane-cmhost.xml (XDG_DATA_HOME defaults to
# ~/.local/share), refreshes both caches and makes cmhost the default
# application for application/x-quorvane-cmdb.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
mimetype=application/x-quorvane-cmdb

refresh() {
    if command -v update-mime-database >/dev/null 2>&1; then
        update-mime-database "$data/mime"
    fi
    if command -v update-desktop-database >/dev/null 2>&1; then
        update-desktop-database "$data/applications"
    fi
}

# The menu's icons: the file in resources/ and where it goes.
icons="$data/icons/hicolor"
icon_files="cmhost.png:256x256/apps/cmhost.png cmhost-48.png:48x48/apps/cmhost.png quorvane.png:64x64/apps/quorvane.png"

if [ "${1:-}" = "--remove" ]; then
    rm -f "$data/applications/cmhost.desktop" "$data/mime/packages/quorvane-cmhost.xml"
    rm -f "$data/applications/quorvane.desktop"
    for pair in $icon_files; do
        rm -f "$icons/${pair#*:}"
    done
    refresh
    echo "Removed the cmhost file association."
    exit 0
fi

cmhost=${1:-}
if [ -z "$cmhost" ]; then
    if [ -x "$root/build/standin/cmhost" ]; then
        cmhost=$root/build/standin/cmhost
    elif command -v cmhost >/dev/null 2>&1; then
        cmhost=$(command -v cmhost)
    else
        echo "install-desktop.sh: no cmhost found; build it first or name it: $0 PATH-TO-CMHOST" >&2
        exit 1
    fi
fi
if [ ! -f "$cmhost" ] || [ ! -x "$cmhost" ]; then
    echo "install-desktop.sh: $cmhost is not an executable file" >&2
    exit 1
fi
cmhost=$(cd "$(dirname "$cmhost")" && pwd)/$(basename "$cmhost")

# The program as the Exec key's first argument. A path with blanks or other
# reserved characters is quoted as the desktop-entry format asks (inside the
# quotes " ` $ and \ are escaped with a backslash, and every backslash is
# doubled again by the escaping of the key's value); a plain path stays bare,
# since xdg-open's generic mode splits the key at blanks and knows no quotes.
case $cmhost in
*[!A-Za-z0-9/._+,:@=-]*)
    exec_program=\"$(printf '%s' "$cmhost" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')\" ;;
*) exec_program=$cmhost ;;
esac

mkdir -p "$data/applications" "$data/mime/packages"
tmp="$data/applications/.cmhost.desktop.$$"
while IFS= read -r line; do
    case $line in
    *@CMHOST_EXEC@*) printf '%s%s%s\n' "${line%%@CMHOST_EXEC@*}" "$exec_program" "${line#*@CMHOST_EXEC@}" ;;
    *) printf '%s\n' "$line" ;;
    esac
done <"$root/resources/desktop/cmhost.desktop.in" >"$tmp"
mv "$tmp" "$data/applications/cmhost.desktop"

# Quorvane's launcher, its program quoted as cmhost's above.
quorvane=${2:-}
if [ -z "$quorvane" ]; then
    if [ -x "$root/build/src/quorvane" ]; then
        quorvane=$root/build/src/quorvane
    elif command -v quorvane >/dev/null 2>&1; then
        quorvane=$(command -v quorvane)
    fi
fi
if [ -n "$quorvane" ]; then
    if [ ! -f "$quorvane" ] || [ ! -x "$quorvane" ]; then
        echo "install-desktop.sh: $quorvane is not an executable file" >&2
        exit 1
    fi
    quorvane=$(cd "$(dirname "$quorvane")" && pwd)/$(basename "$quorvane")
    case $quorvane in
    *[!A-Za-z0-9/._+,:@=-]*)
        exec_quorvane=\"$(printf '%s' "$quorvane" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')\" ;;
    *) exec_quorvane=$quorvane ;;
    esac
    tmp="$data/applications/.quorvane.desktop.$$"
    while IFS= read -r line; do
        case $line in
        *@QUORVANE_EXEC@*) printf '%s%s%s\n' "${line%%@QUORVANE_EXEC@*}" "$exec_quorvane" "${line#*@QUORVANE_EXEC@}" ;;
        *) printf '%s\n' "$line" ;;
        esac
    done <"$root/resources/desktop/quorvane.desktop.in" >"$tmp"
    mv "$tmp" "$data/applications/quorvane.desktop"
fi
for pair in $icon_files; do
    mkdir -p "$(dirname "$icons/${pair#*:}")"
    cp "$root/resources/${pair%%:*}" "$icons/${pair#*:}"
done
cp "$root/resources/desktop/quorvane-cmhost.xml" "$data/mime/packages/quorvane-cmhost.xml"
refresh
if command -v xdg-mime >/dev/null 2>&1; then
    xdg-mime default cmhost.desktop "$mimetype"
fi
echo "Installed: opening a *.cmdb file now runs $cmhost serve FILE"
if [ -n "$quorvane" ]; then
    echo "Installed: cmhost and Quorvane ($quorvane) in the desktop's menu"
else
    echo "Installed: cmhost in the desktop's menu (no Quorvane found for a launcher of its own)"
fi
