#!/bin/bash
# The built program on a virtual X display whose clipboard nobody owns:
# Ctrl+V in the work log's multi-line content box pastes nothing, the
# program goes on and the entry keeps its text, which then saves.
# Usage: paste_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

TITLE="E2E Paste Entry"
CONTENT="E2E typed before the paste"

. "$(dirname "$0")/lib.sh"

inside() {
    start_program
    log_in admin
    dismiss_reminder

    # "个人助理" (the fifth menu) › "工作日志": the log opens on "标题：".
    menu_open '^TolvarisV2\.0 - \[工作日志\]$' alt Right Right Right Right Down Return >/dev/null ||
        fail "the work log did not open"
    sleep 0.3
    focus "$MAIN"
    xdotool type --delay 20 "$TITLE"
    # On to the category (its last entry) and the content box.
    xdotool key --delay 50 Tab End Tab
    xdotool type --delay 20 "$CONTENT"
    xdotool key ctrl+v
    xdotool key shift+Insert
    sleep 0.5
    shot paste_e2e_after_paste.png
    kill -0 "$PID" 2>/dev/null || fail "the program ended at the paste; output: $(cat "$WORK/program.log")"

    # What stands in the box is what the entry saves.
    focus "$MAIN"
    xdotool key ctrl+s
    sleep 0.5
    ROW=$(db "select neirong from rizhi where biaoti='$TITLE'")
    [ "$ROW" = "$CONTENT" ] || fail "the entry saved '$ROW', wanted '$CONTENT' (see paste_e2e_after_paste.png)"
    kill -0 "$PID" 2>/dev/null || fail "the program ended"
    echo "PASS: a paste from an empty clipboard leaves the content box as it was"
    exit 0
}

prepare() {
    [ "$(db "select count(*) from rizhi where biaoti='$TITLE'")" = 0 ] ||
        fail "the demo database already holds the entry '$TITLE'"
}

e2e_main "$0" 90 "$@"
