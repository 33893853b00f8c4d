#!/bin/bash
# The built program on a virtual X display: the policy list filtered by the
# insured's name with the second of three policies chosen; "业务统计" and
# "收付结算" (a kind chosen, so it lists policies) open and close; Ctrl+D then
# asks about the chosen policy by number and insured, and OK deletes that
# one. Then a double click on a row of "收付结算" opens the policy in the
# non-motor editor.
# Usage: listrows_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

PREFIX=217000022013506090
SECOND=${PREFIX}2

. "$(dirname "$0")/lib.sh"

# Places in the main window (1024x700 at the screen's corner under Xvfb,
# which has no window manager), relative to it.
MY_POLICIES="100 45"
INSURED_FIELD="885 148"
ROW2="361 219"
# In the settlement list, relative to it: the kind selector, the first row.
KIND_SELECTOR="159 53"
SETTLEMENT_ROW1="300 95"

left() { db "select group_concat(被保险人, '|') from (select 被保险人 from 个贷投保单 where 保单号 like '$PREFIX%' order by id)"; }
# Opens "收付结算" › "实收保费" (the fourth menu) and chooses "非车险", the
# second kind: a click puts the focus in the selector (Escape closes its
# list), Down picks each kind in turn. Prints the window's id.
open_settlement() {
    local w
    w=$(menu_open '^收付结算列表$' alt Right Right Right Down Return) || return 1
    focus "$w"
    xdotool mousemove --window "$w" $KIND_SELECTOR click 1
    sleep 0.3
    xdotool key --delay 100 Escape Down Down
    sleep 0.5
    echo "$w"
}

inside() {
    # Every message box's title and text goes to the program's output.
    export QT_LOGGING_RULES="tolvaris.messages.info=true"
    start_program
    log_in admin
    dismiss_reminder
    focus "$MAIN"
    click "$MY_POLICIES"
    sleep 1
    click "$INSURED_FIELD"
    xdotool type --delay 30 E2E
    sleep 0.5
    click "$ROW2"
    shot listrows_e2e_chosen.png

    # "统计分析" is the seventh menu; "业务统计" its first item. It loads
    # every policy of both kinds as it opens.
    DLG=$(menu_open '^本月业务统计$' alt Right Right Right Right Right Right Down Return) || true
    [ -n "$DLG" ] || fail "the statistics window did not open; output: $(cat "$WORK/program.log")"
    sleep 0.5
    focus "$DLG"
    xdotool key Escape
    gone '^本月业务统计$' || fail "the statistics window stayed open"
    SETTLE=$(open_settlement) || fail "the settlement list did not open"
    shot listrows_e2e_settlement.png
    focus "$SETTLE"
    xdotool key Escape
    gone '^收付结算列表$' || fail "the settlement list stayed open"

    # Ctrl+D on the list's grid, which has kept the focus.
    focus "$MAIN"
    sleep 0.3
    shot listrows_e2e_back.png
    xdotool key ctrl+d
    ASK=$(find_window '^删除提示$') || true
    [ -n "$ASK" ] || fail "no delete question (see listrows_e2e_back.png)"
    shot listrows_e2e_question.png
    grep -q "删除提示|您确认要删除该条保单记录吗？.*保单号：$SECOND  被保险人：E2E乙" "$WORK/program.log" ||
        fail "the question does not name the chosen policy: $(grep 删除提示 "$WORK/program.log")"
    focus "$ASK"
    xdotool key Return
    gone '^删除提示$' || fail "the question stayed"
    [ "$(left)" = "E2E甲|E2E丙" ] || fail "left after the delete: '$(left)' (see listrows_e2e_question.png)"

    # A double click in the settlement list opens the row's policy.
    SETTLE=$(open_settlement) || fail "the settlement list did not open again"
    shot listrows_e2e_settlement2.png
    xdotool mousemove --window "$SETTLE" $SETTLEMENT_ROW1 click --repeat 2 --delay 80 1
    EDITOR=$(find_window '^非车险保险单$') || true
    [ -n "$EDITOR" ] || fail "a double click did not open the editor (see listrows_e2e_settlement2.png)"
    shot listrows_e2e_editor.png
    focus "$EDITOR"
    xdotool key Escape
    gone '^非车险保险单$' || fail "the editor stayed open (see listrows_e2e_editor.png)"
    focus "$SETTLE"
    xdotool key Escape
    gone '^收付结算列表$' || fail "the settlement list stayed open"

    kill -0 "$PID" 2>/dev/null || fail "the program ended"
    echo "PASS: the chosen policy kept through statistics and settlement, named and deleted; the editor opened from the settlement list"
    exit 0
}

prepare() {
    db "insert into 个贷投保单 (保单号, 被保险人, 用户, 审核, 业务来源, 注销, Flag) values
        ('${PREFIX}1', 'E2E甲', 'admin', '未审核', '电话', 0, 0), ('${PREFIX}2', 'E2E乙', 'admin', '未审核', '电话', 0, 0),
        ('${PREFIX}3', 'E2E丙', 'admin', '未审核', '电话', 0, 0)"
    [ "$(left)" = "E2E甲|E2E乙|E2E丙" ] || fail "the test policies"
}

e2e_main "$0" 120 "$@"
