#!/usr/bin/env bash
# scripts/install-desktop-entry on fresh and on lived-in homes: the entry is valid and starts the
# given program (a path with spaces and quotes included), .kestrow files get their type, and
# Kestrow becomes the kestrow: handler only where the user had none.
set -euo pipefail
repo=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
for tool in desktop-file-validate xdg-mime gio; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check <what> <command...>
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# Runs a command as the user whose home is $1, with nothing of this machine's desktop around.
as_user() {
  local home=$1
  shift
  timeout 30 env -i PATH=/usr/bin:/bin HOME="$home" "$@"
}

program_folder="$work/a folder \"with\" quotes"
mkdir -p "$program_folder"
printf '#!/bin/sh\nexit 0\n' >"$program_folder/kestrow"
chmod +x "$program_folder/kestrow"

# A fresh home.
fresh="$work/fresh"
as_user "$fresh" "$repo/scripts/install-desktop-entry" "$program_folder/kestrow"
entry="$fresh/.local/share/applications/com.norv.Kestrow.desktop"
check "the entry is valid" as_user "$fresh" desktop-file-validate "$entry"
check "kestrow: links go to it" \
  test "$(as_user "$fresh" xdg-mime query default x-scheme-handler/kestrow)" = com.norv.Kestrow.desktop
echo "note" >"$work/Plan.kestrow"
check ".kestrow files are Kestrow notes" test "$(as_user "$fresh" XDG_DATA_HOME="$fresh/.local/share" \
  gio info -a standard::content-type "$work/Plan.kestrow" | sed -n 's/.*standard::content-type: //p')" = application/x-kestrow-document
# The Exec line as the desktop reads it: the key file's string, split like a shell would.
exec_program() {
  /usr/bin/python3 -c '
import sys
from gi.repository import GLib
keys = GLib.KeyFile()
keys.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
print(GLib.shell_parse_argv(keys.get_string("Desktop Entry", "Exec"))[1][0])' "$1"
}
check "the entry starts the given program" test "$(exec_program "$entry")" = "$program_folder/kestrow"
service="$fresh/.local/share/dbus-1/services/com.norv.Kestrow.service"
service_program() {
  /usr/bin/python3 -c '
import sys
from gi.repository import GLib
keys = GLib.KeyFile()
keys.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
print(" | ".join(GLib.shell_parse_argv(keys.get_string("D-BUS Service", "Exec"))[1]))' "$1"
}
check "the bus starts the given program windowless" \
  test "$(service_program "$service")" = "$program_folder/kestrow | --gapplication-service"
check "the actions ask the running program" \
  grep -q '^Exec=gapplication action com.norv.Kestrow open-daily-note$' "$entry"

# Installed again: the same single registration.
as_user "$fresh" "$repo/scripts/install-desktop-entry" "$program_folder/kestrow"
check "installing twice registers once" \
  test "$(grep -c 'x-scheme-handler/kestrow' "$fresh/.config/mimeapps.list")" = 1

# A home whose user chose another handler keeps it.
chosen="$work/chosen"
mkdir -p "$chosen/.config" "$chosen/.local/share/applications"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=true %%u\nMimeType=x-scheme-handler/kestrow;\n' \
  >"$chosen/.local/share/applications/other.desktop"
printf '[Default Applications]\nx-scheme-handler/kestrow=other.desktop\n' >"$chosen/.config/mimeapps.list"
as_user "$chosen" "$repo/scripts/install-desktop-entry" "$program_folder/kestrow"
check "the user's own choice stays" \
  test "$(as_user "$chosen" xdg-mime query default x-scheme-handler/kestrow)" = other.desktop
check "the entry is installed all the same" \
  test -f "$chosen/.local/share/applications/com.norv.Kestrow.desktop"

# Something that is not a program is refused, and nothing is written.
refused="$work/refused"
check "a missing program is refused" \
  bash -c '! env -i PATH=/usr/bin:/bin HOME="$1" "$2/scripts/install-desktop-entry" "$1/none" 2>/dev/null' \
  _ "$refused" "$repo"
check "nothing is written for it" test ! -e "$refused/.local/share/applications"

[ "$failures" -eq 0 ]
