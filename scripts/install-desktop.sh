#!/bin/sh
# Installs the desktop entries of resources/desktop/ for the current user: the
# contact manager's, with the MIME type of its databases, so that "open" on a
# *.cmdb file (what the program does when it restarts the contact manager)
# runs `cmhost serve FILE`, and Quorvane's launcher; both show in the desktop's
# menu with their icons.
#
#   scripts/install-desktop.sh [PATH-TO-CMHOST [PATH-TO-QUORVANE]]
#                                                 install (defaults: build/standin/cmhost
#                                                 and build/src/quorvane, else those on the PATH)
#   scripts/install-desktop.sh --remove           remove again
#
# Writes $XDG_DATA_HOME/applications/<ID>.desktop for every
# resources/desktop/<ID>.desktop.in (reverse-DNS desktop file IDs; Quorvane's
# only where a Quorvane is found), their icons under
# $XDG_DATA_HOME/icons/hicolor, and
# $XDG_DATA_HOME/mime/packages/quorvane-cmhost.xml (XDG_DATA_HOME defaults to
# ~/.local/share), refreshes both caches and makes the contact manager the
# default application for application/x-quorvane-cmdb. --remove takes all of
# it away again, the default in mimeapps.list included.
set -eu
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

root=$(cd "$(dirname "$0")/.." && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
config=${XDG_CONFIG_HOME:-$HOME/.config}
mimetype=application/x-quorvane-cmdb
# The entry that opens the databases. cmhost.desktop and quorvane.desktop are
# the entries' names before 1.3.2.
opener=example.quorvane.ContactManager.desktop
legacy="cmhost.desktop quorvane.desktop"

entries() {
    for template in "$root"/resources/desktop/*.desktop.in; do
        basename "$template" .in
    done
}

refresh() {
    if command -v update-mime-database >/dev/null 2>&1; then
        update-mime-database "$data/mime"
    fi
    if command -v update-desktop-database >/dev/null 2>&1; then
        update-desktop-database "$data/applications"
    fi
}

# Takes the given desktop file IDs out of every association list of the
# user's mimeapps.list files (the default that xdg-mime wrote included),
# dropping a line that is left with none.
forget_defaults() {
    for list in "$config/mimeapps.list" "$data/applications/mimeapps.list"; do
        [ -f "$list" ] || continue
        awk -v ids="$*" '
            BEGIN { n = split(ids, list, " "); for (i = 1; i <= n; i++) gone[list[i]] = 1 }
            /^[^#[][^=]*=/ {
                key = substr($0, 1, index($0, "=") - 1)
                m = split(substr($0, index($0, "=") + 1), apps, ";")
                kept = ""
                for (i = 1; i <= m; i++)
                    if (apps[i] != "" && !(apps[i] in gone))
                        kept = kept apps[i] ";"
                if (kept != "") print key "=" kept
                next
            }
            { print }
        ' "$list" >"$list.tmp.$$"
        mv "$list.tmp.$$" "$list"
    done
}

# The menu's icons: the file in resources/ and where it goes.
icons="$data/icons/hicolor"
icon_files="cmhost.png:256x256/apps/cmhost.png cmhost-48.png:48x48/apps/cmhost.png quorvane.png:64x64/apps/quorvane.png"

if [ "${1:-}" = "--remove" ]; then
    # shellcheck disable=SC2086
    for id in $(entries) $legacy; do
        rm -f "$data/applications/$id"
    done
    rm -f "$data/mime/packages/quorvane-cmhost.xml"
    for pair in $icon_files; do
        rm -f "$icons/${pair#*:}"
    done
    # shellcheck disable=SC2046,SC2086
    forget_defaults $(entries) $legacy
    refresh
    echo "Removed the contact manager's and Quorvane's desktop entries and the file association."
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

# A program as the Exec key's first argument. A path with blanks or other
# reserved characters is quoted as the desktop-entry format asks (inside the
# quotes " ` $ and \ are escaped with a backslash, and every backslash is
# doubled again by the escaping of the key's value); a plain path stays bare,
# since xdg-open's generic mode splits the key at blanks and knows no quotes.
# A percent sign is doubled in either case (a lone one starts a field code).
exec_program() {
    case $1 in
    *[!A-Za-z0-9/._+,:@=-]*)
        printf '"%s"' "$(printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')" ;;
    *) printf '%s' "$1" ;;
    esac
}

# Quorvane's launcher names Quorvane, where one is found.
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
fi

# One entry from its template: @CMHOST_EXEC@ stands for the contact manager,
# @QUORVANE_EXEC@ for Quorvane (an entry that names Quorvane is left out when
# there is none).
install_entry() {
    id=$1
    if grep -q @QUORVANE_EXEC@ "$root/resources/desktop/$id.in" && [ -z "$quorvane" ]; then
        return 0
    fi
    tmp="$data/applications/.$id.$$"
    cmhost_program=$(exec_program "$cmhost")
    quorvane_program=$(exec_program "$quorvane")
    while IFS= read -r line; do
        case $line in
        *@CMHOST_EXEC@*) printf '%s%s%s\n' "${line%%@CMHOST_EXEC@*}" "$cmhost_program" "${line#*@CMHOST_EXEC@}" ;;
        *@QUORVANE_EXEC@*) printf '%s%s%s\n' "${line%%@QUORVANE_EXEC@*}" "$quorvane_program" "${line#*@QUORVANE_EXEC@}" ;;
        *) printf '%s\n' "$line" ;;
        esac
    done <"$root/resources/desktop/$id.in" >"$tmp"
    mv "$tmp" "$data/applications/$id"
}

mkdir -p "$data/applications" "$data/mime/packages"
# shellcheck disable=SC2086
for id in $legacy; do
    rm -f "$data/applications/$id"
done
# shellcheck disable=SC2086
forget_defaults $legacy
for id in $(entries); do
    install_entry "$id"
done
for pair in $icon_files; do
    mkdir -p "$(dirname "$icons/${pair#*:}")"
    cp "$root/resources/${pair%%:*}" "$icons/${pair#*:}"
done
cp "$root/resources/desktop/quorvane-cmhost.xml" "$data/mime/packages/quorvane-cmhost.xml"
refresh
if command -v xdg-mime >/dev/null 2>&1; then
    xdg-mime default "$opener" "$mimetype"
fi
echo "Installed: opening a *.cmdb file now runs $cmhost serve FILE"
if [ -n "$quorvane" ]; then
    echo "Installed: cmhost and Quorvane ($quorvane) in the desktop's menu"
else
    echo "Installed: cmhost in the desktop's menu (no Quorvane found for a launcher of its own)"
fi
