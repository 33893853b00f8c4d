#!/bin/bash
# The built program on a virtual X display: the reminder pop-up opens on the
# renewal summary; "下一条" shows the reminder dated yesterday, "已处理" takes
# it off and shows today's, a second "已处理" leaves the summary alone, and
# both are stored as handled. "续保提醒清单" opens the worklist, and a
# double-click on its row opens that policy in the motor editor.
# Usage: reminders_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

NUMBER=21700002203010699001

. "$(dirname "$0")/lib.sh"

# Places in the main window (1024x700 at the screen's corner under Xvfb,
# which has no window manager), relative to it: the worklist's first row.
ROW1="420 167"

# The pop-up's buttons by the tab order from "我知道了", which takes the
# focus whenever the text changes: KEY (Tab or shift+Tab) pressed N times.
# "已处理" is one Tab on; "续保提醒清单" one step back, "下一条" two.
popup_button() {
    focus "$POP"
    press "$1" "$2"
    xdotool key space
    sleep 0.5
}
next_reminder() { popup_button shift+Tab 2; }
mark_handled() { popup_button Tab 1; }
# The pop-up's caption: the summary's "续保提醒", else the reminder's kind.
caption() { xdotool getwindowname "$POP"; }
handled() { db "select AlertCaption || ':' || AlertHandled from alert order by AlertDate"; }

inside() {
    start_program
    log_in admin
    POP=$(timeout 15 xdotool search --sync --onlyvisible --name '^续保提醒$' 2>/dev/null | head -n 1) || true
    [ -n "$POP" ] || fail "no reminder pop-up; output: $(cat "$WORK/program.log")"
    sleep 1.5  # risen
    shot reminders_e2e_summary.png

    next_reminder
    shot reminders_e2e_yesterday.png
    [ "$(caption)" = 生日提醒 ] || fail "下一条 did not show yesterday's reminder, caption '$(caption)' (see reminders_e2e_yesterday.png)"

    mark_handled
    shot reminders_e2e_today.png
    [ "$(caption)" = 保费催交 ] || fail "已处理 did not show today's reminder, caption '$(caption)' (see reminders_e2e_today.png)"
    [ "$(handled)" = "$(printf 'E2E昨天:1\nE2E今天:0')" ] || fail "stored after the first 已处理: $(handled)"

    mark_handled
    shot reminders_e2e_done.png
    [ "$(caption)" = 续保提醒 ] || fail "the summary did not come back, caption '$(caption)' (see reminders_e2e_done.png)"
    [ "$(handled)" = "$(printf 'E2E昨天:1\nE2E今天:1')" ] || fail "stored after the second 已处理: $(handled)"

    # "续保提醒清单" closes the pop-up and opens the worklist.
    popup_button shift+Tab 1
    gone '^续保提醒$' || fail "the pop-up stayed"
    sleep 1
    shot reminders_e2e_worklist.png
    xdotool mousemove --window "$MAIN" $ROW1 click --repeat 2 --delay 80 1
    EDITOR=$(find_window '^机动车辆保险投保单$') || true
    shot reminders_e2e_editor.png
    [ -n "$EDITOR" ] || fail "a double-click on the worklist's row opened no editor (see reminders_e2e_worklist.png)"
    kill -0 "$PID" 2>/dev/null || fail "the program ended"
    echo "PASS: due reminders stepped and handled in the pop-up; a worklist row opened in its editor"
    exit 0
}

prepare() {
    local today yesterday
    today=$(date +%F)
    yesterday=$(date -d yesterday +%F)
    # Only the reminders of this test; no other policy of admin's ends today.
    db "delete from alert"
    db "insert into alert (AlertDate, AlertEndDate, leibie, AlertCaption, Remark, 用户) values
        ('$yesterday', '1899-12-30', '生日提醒', 'E2E昨天', '昨天的提醒', 'admin'),
        ('$today', '$today', '保费催交', 'E2E今天', '今天的提醒', 'admin')"
    db "update 车险投保单 set 保险止期='2000-01-01' where 保险止期='$today'"
    db "update 个贷投保单 set 保险止期='2000-01-01' where 保险止期='$today'"
    db "delete from alertset where 用户='admin'"
    db "insert into alertset (用户, 续保提醒, 续保天数) values ('admin', 1, 0)"
    db "insert into 车险投保单 (保单号, 被保险人, 保险止期, 出单日期, 保险费合计, 用户, 注销, Flag) values
        ('$NUMBER', 'E2E续保', '$today', '$today', 10000000, 'admin', 0, 0)"
    [ "$(db "select count(*) from alert")" = 2 ] || fail "the test reminders"
}

e2e_main "$0" 120 "$@"
