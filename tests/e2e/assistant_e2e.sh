#!/bin/bash
# The built program on a virtual X display: the reminder pop-up rises at the
# start because the worklist has a policy to renew; a new work-log category
# in "分类管理" and an entry in it; a birthday reminder for tomorrow in
# "提醒设置"; the worklist "续保提醒清单" from the menu.
# Usage: assistant_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

CATEGORY="E2E Category"
TITLE="E2E Log Entry"
CONTENT="E2E content"
REMINDER="E2E Reminder"
POLICY=E2E-RENEW

. "$(dirname "$0")/lib.sh"

# The main window's caption shows the maximised child window's.
child_open() { find_window "^TolvarisV2\.0 - \[$1\]$"; }

inside() {
    start_program
    log_in admin

    # Nothing is due today, but the worklist has a policy: the pop-up rises
    # after five seconds, on the renewal summary.
    POPUP=$(find_window '^续保提醒$') || true
    [ -n "$POPUP" ] || fail "the reminder pop-up did not rise; output: $(cat "$WORK/program.log")"
    sleep 0.5
    shot assistant_e2e_popup.png
    focus "$POPUP"
    xdotool key Return  # "我知道了"
    gone '^续保提醒$' || fail "the pop-up did not close"

    # "个人助理" (the fifth menu) › "工作日志": the log opens on "标题：".
    focus "$MAIN"
    xdotool key --delay 100 alt Right Right Right Right Down Return
    [ -n "$(child_open 工作日志)" ] || fail "the work log did not open"

    # Back along the tab order from "标题：" to "分类管理": weather, mood, the
    # time's three sections, date, grid, tree, "退出", "打印", "搜索".
    sleep 0.3
    xdotool key --delay 50 $(printf 'shift+Tab %.0s' $(seq 12)) space
    DIALOG=$(find_window '^分类管理$') || true
    [ -n "$DIALOG" ] || fail "the category dialog did not open (see assistant_e2e_log.png)"
    focus "$DIALOG"
    # It opens on "名称："; the next stop is "保存".
    xdotool type --delay 20 "$CATEGORY"
    xdotool key --delay 50 Tab space
    sleep 0.3
    shot assistant_e2e_category.png
    xdotool key Escape
    gone '^分类管理$' || fail "the category dialog did not close"
    [ "$(db "select count(*) from rizhileibie where leibie='$CATEGORY' and 用户='admin'")" = 1 ] ||
        fail "no category '$CATEGORY' of admin"

    # Back on "标题：": the title, the new category (the last of the list),
    # the content, and Ctrl+S for "保存".
    focus "$MAIN"
    xdotool type --delay 20 "$TITLE"
    xdotool key --delay 50 Tab End Tab
    xdotool type --delay 20 "$CONTENT"
    xdotool key ctrl+s
    sleep 0.5
    shot assistant_e2e_log.png
    ROW=$(db "select leibie, neirong, 用户, riqi = date('now', 'localtime') from rizhi where biaoti='$TITLE'")
    [ "$ROW" = "$CATEGORY|$CONTENT|admin|1" ] || fail "the log entry is '$ROW', wanted '$CATEGORY|$CONTENT|admin|1'"

    # "个人助理" › "提醒设置" › "客户生日提醒": a birthday reminder for tomorrow.
    focus "$MAIN"
    xdotool key --delay 100 alt Right Right Right Right Down Down Down Right Down Down Return
    SETTINGS=$(find_window '^提醒设置$') || true
    [ -n "$SETTINGS" ] || fail "the reminder settings did not open"
    focus "$SETTINGS"
    TOMORROW=$(date -d tomorrow +%F)
    xdotool type --delay 20 "$REMINDER"
    xdotool key --delay 50 shift+Tab ctrl+a
    xdotool type --delay 20 "$TOMORROW"
    xdotool key --delay 50 Tab alt+l
    MSG=$(find_window '^提示$') || true
    [ -n "$MSG" ] || fail "no message after saving the reminder"
    shot assistant_e2e_reminder.png
    focus "$MSG"
    xdotool key Return
    gone '^提示$' || fail "the message did not close"
    focus "$SETTINGS"
    xdotool key alt+c
    gone '^提醒设置$' || fail "the reminder settings did not close"
    ROW=$(db "select leibie, AlertDate, 用户 from alert where AlertCaption='$REMINDER'")
    [ "$ROW" = "生日提醒|$TOMORROW|admin" ] || fail "the reminder is '$ROW', wanted '生日提醒|$TOMORROW|admin'"

    # "个人助理" › "续保提醒清单" (the fourth item).
    focus "$MAIN"
    xdotool key --delay 100 alt Right Right Right Right Down Down Down Down Return
    [ -n "$(child_open 续保提醒清单)" ] || fail "the worklist did not open"
    sleep 0.5
    shot assistant_e2e_worklist.png
    kill -0 "$PID" 2>/dev/null || fail "the program ended"
    echo "PASS: pop-up at the start, a work-log entry in a new category, a reminder for tomorrow, the worklist"
    exit 0
}

prepare() {
    # Nothing due today; a renewal rule and a policy of admin's within it.
    db "delete from alert where AlertDate=date('now', 'localtime')"
    db "insert into alertset (用户, 续保提醒, 续保天数) values ('admin', 1, 30)"
    db "insert into 车险投保单 (保单号, 被保险人, 保险止期, 保险费合计, 手机, 用户)
        values ('$POLICY', 'E2E Renewal', date('now', 'localtime', '+10 days'), 12345600, '13800000000', 'admin')"
    [ "$(db "select count(*) from rizhileibie where leibie='$CATEGORY'")" = 0 ] ||
        fail "the demo database already holds the category '$CATEGORY'"
}

e2e_main "$0" 120 "$@"
