#!/bin/bash
# The built program on a virtual X display: open "新增客户", type a name and
# press Esc. The editor asks "是否放弃本次输入的内容？"; 否 keeps it open with
# what was typed (the next Esc asks again), 是 closes it, and nothing is saved.
# Usage: discard_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

NAME="E2E Discarded 1"

. "$(dirname "$0")/lib.sh"

# Esc in the editor; waits for the question (QUESTION).
esc_asks() {
    focus "$EDITOR"
    xdotool key Escape
    QUESTION=$(find_window '^提示$') || true
    [ -n "$QUESTION" ] || fail "Esc on a filled editor asked nothing ($1)"
}

inside() {
    start_program
    log_in admin

    # Alt enters the menu bar on its first menu; Right moves to "客户关系",
    # Down opens it on "新增客户".
    focus "$MAIN"
    xdotool key --delay 100 alt Right Down Return
    EDITOR=$(find_window '^新增客户$') || true
    [ -n "$EDITOR" ] || fail "the customer editor did not open"
    focus "$EDITOR"
    xdotool type --delay 20 "$NAME"

    # 否 (the box's Esc answer): the question closes, the editor stays.
    esc_asks "first Esc"
    sleep 0.3
    shot discard_e2e_question.png
    focus "$QUESTION"
    xdotool key Escape
    gone '^提示$' || fail "the question did not close on 否"
    sleep 0.5
    [ -n "$(xdotool search --onlyvisible --name '^新增客户$' 2>/dev/null)" ] || fail "the editor closed on 否"
    shot discard_e2e_kept.png

    # 是 (the box's default button): the editor closes without saving.
    esc_asks "second Esc"
    focus "$QUESTION"
    xdotool key Return
    gone '^提示$' || fail "the question did not close on 是"
    gone '^新增客户$' || fail "the editor stayed open on 是"
    kill -0 "$PID" 2>/dev/null || fail "the program ended"
    shot discard_e2e_closed.png

    [ "$(db "select count(*) from khgx where khjc='$NAME'")" = 0 ] || fail "the discarded customer was saved"
    echo "PASS: Esc asked before the typed customer was discarded; 否 kept it, 是 closed without saving"
    exit 0
}

prepare() {
    [ "$(db "select count(*) from khgx where khjc='$NAME'")" = 0 ] || fail "the demo database already holds '$NAME'"
}

e2e_main "$0" 60 "$@"
