#!/bin/bash
# The built program on a virtual X display: log in, open the policy list from
# the tool bar's "我的保单", filter by a policy number, cancel that policy in
# "保单注销登记", see its row drawn money green once another row is chosen,
# and withdraw the cancellation.
# Usage: policylist_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

FIRST=2170000220135060901
SECOND=2170000220135060902
REASON="E2E reason"

. "$(dirname "$0")/lib.sh"

# Places in the main window (1024x700 at the screen's corner under Xvfb,
# which has no window manager), relative to it.
MY_POLICIES="100 45"
NUMBER_FIELD="680 148"
INSURED_FIELD="885 148"
ROW1="361 197"
ROW2="361 219"

# Pixels of the cancelled rows' money green (192,220,192) in a screenshot.
green_pixels() {
    convert "$OUT/$1" -format %c histogram:info:- | awk 'tolower($0) ~ /#c0dcc0/ { n += $1 } END { print n + 0 }'
}
cancellation() { db "select 注销, 注销日期, 注销说明, Flag from 个贷投保单 where 保单号='$SECOND'"; }
# Opens the chosen row's pop-up menu and picks its Nth item.
popup_item() {
    click "$ROW2" 3
    press Down "$1"
    xdotool key Return
}

inside() {
    start_program
    log_in admin
    dismiss_reminder
    focus "$MAIN"
    click "$MY_POLICIES"
    sleep 1
    shot policylist_e2e_open.png

    # The number filter lists the one policy with exactly that number.
    click "$NUMBER_FIELD"
    xdotool type --delay 30 "$SECOND"
    sleep 0.5
    shot policylist_e2e_number.png

    # "注销该保单" is the pop-up's fourth item; OK at the question.
    popup_item 4
    ASK=$(find_window '^注销提示$') || true
    [ -n "$ASK" ] || fail "no cancellation question (see policylist_e2e_number.png)"
    focus "$ASK"
    xdotool key Return
    gone '^注销提示$' || fail "the question stayed"
    DLG=$(find_window '^保单注销登记$') || true
    [ -n "$DLG" ] || fail "the cancellation dialog did not open"
    focus "$DLG"
    # Today's date stands in "注销日期："; Tab to the reason, Tab to "确定".
    xdotool key Tab
    xdotool type --delay 20 "$REASON"
    shot policylist_e2e_dialog.png
    xdotool key --delay 50 Tab space
    gone '^保单注销登记$' || fail "the dialog stayed open (see policylist_e2e_dialog.png)"
    TODAY=$(date +%F)
    [ "$(cancellation)" = "1|$TODAY|$REASON|1" ] || fail "stored cancellation '$(cancellation)'"

    # Both test policies by the insured's name: the first is chosen, the
    # cancelled second is drawn money green.
    click "$NUMBER_FIELD"
    xdotool key ctrl+a BackSpace
    click "$INSURED_FIELD"
    xdotool type --delay 30 E2E
    sleep 0.5
    shot policylist_e2e_cancelled.png
    [ "$(green_pixels policylist_e2e_cancelled.png)" -gt 500 ] ||
        fail "no money-green row after the cancellation (see policylist_e2e_cancelled.png)"

    # "取消注销", the fifth item, with OK at its question "提示".
    popup_item 5
    ASK=$(find_window '^提示$') || true
    [ -n "$ASK" ] || fail "no withdrawal question"
    focus "$ASK"
    xdotool key Return
    gone '^提示$' || fail "the question stayed"
    [ "$(cancellation)" = "0|||0" ] || fail "stored after the withdrawal '$(cancellation)'"
    click "$ROW1"
    sleep 0.3
    shot policylist_e2e_withdrawn.png
    [ "$(green_pixels policylist_e2e_withdrawn.png)" -eq 0 ] ||
        fail "a money-green row after the withdrawal (see policylist_e2e_withdrawn.png)"
    kill -0 "$PID" 2>/dev/null || fail "the program ended"
    echo "PASS: a policy filtered by number, cancelled, drawn green, and its cancellation withdrawn"
    exit 0
}

prepare() {
    command -v convert >/dev/null 2>&1 || fail "convert (imagemagick) is not installed"
    db "insert into 个贷投保单 (保单号, 被保险人, 用户, 审核, 业务来源, 注销, Flag) values
        ('$FIRST', 'E2E甲', 'admin', '已审核', '电话', 0, 0), ('$SECOND', 'E2E乙', 'admin', '已审核', '电话', 0, 0)"
    [ "$(db "select count(*) from 个贷投保单 where 被保险人 like 'E2E%'")" = 2 ] || fail "the test policies"
}

e2e_main "$0" 90 "$@"
