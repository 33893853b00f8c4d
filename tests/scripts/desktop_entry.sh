#!/bin/bash
# The desktop entry that scripts/run writes for the installed program, and
# the icon the build draws for it.
# Usage: desktop_entry.sh ICON_PNG
set -u
icon=${1:?usage: desktop_entry.sh ICON_PNG}
fail() { echo "FAIL: $*" >&2; exit 1; }

. "$(dirname "$0")/../../scripts/common.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/My Tolvaris"  # a space in the path must survive
mkdir -p "$prefix"
XDG_DATA_HOME="$tmp/share" tolvaris_desktop_entry "$prefix" >/dev/null || fail "tolvaris_desktop_entry failed"

entry="$tmp/share/applications/tolvaris.desktop"
[ -f "$entry" ] || fail "no $entry"
for line in "[Desktop Entry]" "Type=Application" "Name=Tolvaris" "Name[zh_CN]=保险代理业务秘书" \
            "Exec=\"$prefix/tolvaris\"" "Icon=$prefix/tolvaris.png" "Terminal=false"; do
    grep -qxF "$line" "$entry" || fail "no line '$line' in the entry: $(cat "$entry")"
done
[ "$(head -n 1 "$entry")" = "[Desktop Entry]" ] || fail "the entry does not start with its group"

# The icon: a PNG of 256 × 256 pixels (signature, then IHDR width and height).
[ "$(od -An -tx1 -N8 "$icon" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
[ "$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' \n')" = 0000010000000100 ] || fail "$icon is not 256 × 256"
echo "PASS: desktop entry and icon"
