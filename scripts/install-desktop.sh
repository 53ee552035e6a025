#!/bin/sh
# Installs the desktop entries of resources/desktop/ for the current user, with
# the MIME type of the contact-manager stand-in's databases, so that "open" on
# a *.cmdb file (what the program does when it restarts the contact manager)
# runs `cmhost serve FILE`.
#
#   scripts/install-desktop.sh [PATH-TO-CMHOST]   install (default: build/standin/cmhost,
#                                                 else cmhost on the PATH)
#   scripts/install-desktop.sh --remove           remove again
#
# Writes $XDG_DATA_HOME/applications/<ID>.desktop for every
# resources/desktop/<ID>.desktop.in (reverse-DNS desktop file IDs) and
# $XDG_DATA_HOME/mime/packages/quorvane-cmhost.xml (XDG_DATA_HOME defaults to
# ~/.local/share), refreshes both caches and makes the contact manager the
# default application for application/x-quorvane-cmdb. --remove takes all of
# it away again, the default in mimeapps.list included.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
config=${XDG_CONFIG_HOME:-$HOME/.config}
mimetype=application/x-quorvane-cmdb
# The entry that opens the databases; cmhost.desktop is its name before 1.3.2.
opener=example.quorvane.ContactManager.desktop
legacy=cmhost.desktop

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

if [ "${1:-}" = "--remove" ]; then
    for id in $(entries) "$legacy"; do
        rm -f "$data/applications/$id"
    done
    rm -f "$data/mime/packages/quorvane-cmhost.xml"
    # shellcheck disable=SC2046
    forget_defaults $(entries) "$legacy"
    refresh
    echo "Removed the contact manager's desktop entries and file association."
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

# One entry from its template: @CMHOST_EXEC@ stands for the contact manager.
install_entry() {
    id=$1
    tmp="$data/applications/.$id.$$"
    program=$(exec_program "$cmhost")
    while IFS= read -r line; do
        case $line in
        *@CMHOST_EXEC@*) printf '%s%s%s\n' "${line%%@CMHOST_EXEC@*}" "$program" "${line#*@CMHOST_EXEC@}" ;;
        *) printf '%s\n' "$line" ;;
        esac
    done <"$root/resources/desktop/$id.in" >"$tmp"
    mv "$tmp" "$data/applications/$id"
}

mkdir -p "$data/applications" "$data/mime/packages"
rm -f "$data/applications/$legacy"
forget_defaults "$legacy"
for id in $(entries); do
    install_entry "$id"
done
cp "$root/resources/desktop/quorvane-cmhost.xml" "$data/mime/packages/quorvane-cmhost.xml"
refresh
if command -v xdg-mime >/dev/null 2>&1; then
    xdg-mime default "$opener" "$mimetype"
fi
echo "Installed: opening a *.cmdb file now runs $cmhost serve FILE"
