#!/bin/bash
# The built program on a virtual X display: "系统功能" › "数据备份", the save
# dialog taken to the Data folder and cancelled. The program must still hold
# its locks on data.dat and data.dat-shm, so that another program opening the
# file leaves the WAL alone; a customer saved afterwards survives kill -9.
# Usage: backup_dialog_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

NAME="E2E Backup Dialog 1"

. "$(dirname "$0")/lib.sh"

inside() {
    local data="$WORK/Data/data.dat"
    start_program
    log_in admin
    sleep 0.5
    local held
    held="$(locks_on "$data") $(locks_on "$data-shm")"
    [ "$held" != "0 0" ] || fail "the program holds no lock on its database even before the dialog"

    # Alt enters the menu bar on "系统功能"; Down opens it on "用户管理", the
    # next Down reaches "数据备份".
    focus "$MAIN"
    xdotool key --delay 100 alt Down Down Return
    DIALOG=$(find_window '^数据备份$') || true
    [ -n "$DIALOG" ] || fail "the backup dialog did not open"
    # A folder typed as the file name and Enter: the dialog goes there.
    enter_file_name "$DIALOG" "$WORK/Data/"
    sleep 1.5
    shot backup_dialog_e2e_data_folder.png
    xdotool key Escape
    gone '^数据备份$' || fail "the backup dialog did not close"
    grep -q "lastVisited=file://$WORK/Data" "$XDG_CONFIG_HOME/QtProject.conf" 2>/dev/null ||
        fail "the dialog never showed the Data folder: $(cat "$XDG_CONFIG_HOME/QtProject.conf" 2>/dev/null)"

    [ "$(locks_on "$data") $(locks_on "$data-shm")" = "$held" ] ||
        fail "locks on data.dat and -shm went from '$held' to '$(locks_on "$data") $(locks_on "$data-shm")'"
    [ -e "$data-wal" ] || fail "the WAL is gone after the dialog"

    # Other programs: the tool refuses the file while the program runs;
    # sqlite3 opens and closes it and must leave the WAL in place.
    "$DBTOOL" check "$data" >/dev/null 2>&1
    [ $? = 3 ] || fail "tolvaris-db check did not refuse the file the program holds"
    [ -n "$(db "select count(*) from khgx")" ] || fail "sqlite3 could not read the file"
    [ -e "$data-wal" ] || fail "another program's close deleted the WAL"

    # A new customer from "客户关系" › "新增客户": the name, Enter along the
    # chain to "来源：" (as customer_e2e does), the first source, "保存".
    focus "$MAIN"
    xdotool key --delay 100 alt Right Down Return
    EDITOR=$(find_window '^新增客户$') || true
    [ -n "$EDITOR" ] || fail "the customer editor did not open"
    focus "$EDITOR"
    xdotool type --delay 20 "$NAME"
    press Return 18
    xdotool key --delay 30 Tab Return
    xdotool key Down
    press Tab 4
    xdotool key space
    MSG=$(find_window '^提示$') || true
    [ -n "$MSG" ] || fail "no message after saving the customer"
    shot backup_dialog_e2e_saved.png

    # A crash right after the save: the row must be in the file on reopen.
    kill -9 "$PID"
    wait "$PID" 2>/dev/null
    "$DBTOOL" check "$data" >/dev/null || fail "the database does not check after kill -9"
    [ "$(db "select count(*) from khgx where khjc='$NAME'")" = 1 ] || fail "the customer saved before kill -9 is gone"
    echo "PASS: the Data folder browsed and cancelled, locks and WAL kept, a later save survives kill -9"
    exit 0
}

prepare() {
    [ "$(db "select count(*) from khgx where khjc='$NAME'")" = 0 ] || fail "the demo database already holds '$NAME'"
}

e2e_main "$0" 60 "$@"
