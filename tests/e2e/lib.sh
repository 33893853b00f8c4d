# Shared by the end-to-end scripts: the real program on a virtual X display,
# driven by xdotool. A script sources this, then calls e2e_main with its own
# `inside` function (the steps under Xvfb) and `prepare` function (checks on
# the fresh demo database, may be empty).
# shellcheck shell=bash

fail() { echo "FAIL: $*" >&2; exit 1; }
find_window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
focus() { timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }
# KEY pressed COUNT times.
press() { local k=$1 n=$2 keys=(); for _ in $(seq "$n"); do keys+=("$k"); done; xdotool key --delay 15 "${keys[@]}"; }
# Waits until no visible window matches; false after 10 s.
gone() {
    for _ in $(seq 100); do
        [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
        sleep 0.1
    done
    return 1
}
db() { sqlite3 "$WORK/Data/data.dat" "$1"; }
# Clicks the place "X Y" of the main window, with BUTTON (1 unless given).
click() { xdotool mousemove --window "$MAIN" $1 click "${2:-1}"; sleep 0.3; }
# The renewal pop-up rises about 5 s after the login when the demo data has
# policies due; it is modal, so a script that works in the main window
# answers it first ("我知道了").
dismiss_reminder() {
    local r
    r=$(timeout 12 xdotool search --sync --onlyvisible --name '^续保提醒$' 2>/dev/null | head -n 1) || true
    [ -n "$r" ] || return 0
    focus "$r"
    xdotool key Return
    gone '^续保提醒$' || fail "the reminder pop-up stayed"
}
# Opens a window of title pattern TITLE through the main window's menu keys
# (KEYS...) and prints its id. On a loaded machine a late reminder pop-up or
# a slow menu can swallow the keys: then the pop-up is answered, open menus
# are closed and the keys are pressed again, three times at most.
menu_open() {
    local title=$1 w r
    shift
    for _ in 1 2 3; do
        focus "$MAIN"
        xdotool key --delay 100 "$@"
        w=$(timeout 8 xdotool search --sync --onlyvisible --name "$title" 2>/dev/null | head -n 1) || true
        [ -n "$w" ] && { echo "$w"; return 0; }
        r=$(xdotool search --onlyvisible --name '^续保提醒$' 2>/dev/null | head -n 1) || true
        if [ -n "$r" ]; then
            focus "$r"
            xdotool key Return
            gone '^续保提醒$' || true
        fi
        xdotool key Escape Escape
    done
    return 1
}
# After a policy editor's save: its notice ("提示", not a refusal under
# "保存提示") is answered, and the editor of title pattern EDITOR closes.
# SHOT names the screenshot taken with the notice.
expect_saved() {
    local editor=$1 shot_name=$2 msg title
    msg=$(find_window '^(提示|保存提示)$') || true
    [ -n "$msg" ] || fail "no message after saving the policy"
    shot "$shot_name"
    title=$(xdotool getwindowname "$msg")
    [ "$title" = 提示 ] || fail "the save was refused with a \"$title\" message (see $shot_name)"
    focus "$msg"
    xdotool key Return
    gone '^提示$' || fail "the message did not close"
    gone "$editor" || fail "the editor stayed open after the save (see $shot_name)"
    kill -0 "$PID" 2>/dev/null || fail "the program ended after the save"
}
# In the motor policy editor EDITOR just opened by F2: fills a policy along
# the Enter chain and saves it with Enter on "保存". NUMBER, INSURED and
# CONTACT are typed; SOURCE is typed as "业务来源：" ("": the first of the
# list, for a database that has some). Screenshots are named PREFIX_*.png.
enter_motor_policy() {
    local editor=$1 number=$2 insured=$3 contact=$4 source=$5 prefix=$6
    focus "$editor"
    # The editor opens on "业务来源：". Enter then walks the chain:
    # "车辆种类：" (Down: "个人车辆"), "保单号：", "被保险人：", "行驶证车主："
    # (a copy of the insured), "证件类型：" (Down: "居民身份证"), "证件号码：",
    # "联系人：".
    if [ -n "$source" ]; then xdotool type --delay 15 "$source"; else xdotool key Down; fi
    xdotool key --delay 30 Return Down Return
    xdotool type --delay 15 "$number"
    xdotool key Return
    xdotool type --delay 15 "$insured"
    xdotool key --delay 30 Return Return Down Return
    xdotool type --delay 15 110101199001011234
    xdotool key Return
    xdotool type --delay 15 "$contact"
    sleep 0.3
    shot "${prefix}_insured.png"

    # 37 steps on to the cover start on "基本险信息" (both dates start as
    # today, which the save refuses), then the end, then the premium on "帐务".
    press Return 37
    xdotool type --delay 15 2027-01-01
    xdotool key Return
    xdotool type --delay 15 2027-12-31
    xdotool key Return
    xdotool type --delay 15 1234.56
    sleep 0.3
    shot "${prefix}_accounts.png"

    # The accounts tab's chain (issue date, four ratios with their amounts,
    # ten settlement rows of amount, way and date) ends on "保存", which
    # takes Enter.
    press Return 40
    xdotool key Return
}
# How many POSIX locks the program (PID) holds on FILE, from /proc/locks.
locks_on() {
    local ino
    ino=$(stat -L -c %i "$1" 2>/dev/null) || { echo 0; return; }
    awk -v pid="$PID" -v ino="$ino" '$5 == pid { n = split($6, a, ":"); if (a[n] == ino) c++ } END { print c + 0 }' /proc/locks
}
shot() { import -window root "$OUT/$1" || fail "screenshot failed"; }
# Types PATH over what the file dialog DIALOG proposes (its name field has
# the focus) and presses Enter.
enter_file_name() {
    focus "$1"
    xdotool key ctrl+a
    xdotool type --delay 10 "$2"
    xdotool key Return
}
# After a click on "导出": saves the workbook as FILE through the
# "导出Excel表" dialog and waits until it is written. A failure points to
# the screenshot SHOT.
save_export() {
    local file=$1 shot=$2 save
    save=$(find_window '^导出Excel表$') || true
    [ -n "$save" ] || fail "no save dialog (see $shot)"
    enter_file_name "$save" "$file"
    gone '^导出Excel表$' || fail "the save dialog stayed open"
    for _ in $(seq 50); do [ -s "$file" ] && break; sleep 0.1; done
    [ -s "$file" ] || fail "no workbook written; output: $(cat "$WORK/program.log")"
}

# Starts the program (PID, output in program.log) and waits for the login
# window (LOGIN); the program is ended when the script ends.
start_program() {
    "$WORK/tolvaris" >"$WORK/program.log" 2>&1 &
    PID=$!
    trap 'kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null' EXIT
    LOGIN=$(find_window '^用户登陆$') || true
    [ -n "$LOGIN" ] || fail "no login window; program output: $(cat "$WORK/program.log")"
}

# Types PASSWORD into the login window and waits for the main window (MAIN).
log_in() {
    focus "$LOGIN"
    xdotool type --delay 20 "$1"
    xdotool key Return
    MAIN=$(find_window '^TolvarisV2\.0') || true
    [ -n "$MAIN" ] || fail "no main window after the login; output: $(cat "$WORK/program.log")"
}

# e2e_main SCRIPT LIMIT_SECONDS ARGS...: under Xvfb (the script run again
# with --inside) runs `inside`; otherwise checks the tools, makes a demo
# database and a copy of the program in a fresh folder, runs `prepare`, and
# starts Xvfb. ARGS: TOLVARIS TOLVARIS_DB OUTPUT_DIR.
e2e_main() {
    local script=$1 limit=$2
    shift 2
    if [ "${1:-}" = "--inside" ]; then
        inside
        exit $?
    fi
    local usage="usage: $(basename "$script") TOLVARIS TOLVARIS_DB OUTPUT_DIR"
    local exe=${1:?$usage} dbtool=${2:?$usage}
    OUT=${3:-/tmp}
    command -v xvfb-run >/dev/null 2>&1 || { echo "SKIP: xvfb-run is not installed"; exit 77; }
    for tool in xdotool import sqlite3; do
        command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed" >&2; exit 1; }
    done
    WORK=$(mktemp -d)
    trap 'rm -rf "$WORK"' EXIT
    mkdir -p "$OUT" "$WORK/run"
    chmod 700 "$WORK/run"
    "$dbtool" demo "$WORK/Data/data.dat" --customers 50 --policies 50 >/dev/null || fail "demo database"
    prepare
    cp "$exe" "$WORK/tolvaris"
    # Its own runtime folder: the lock of a copy the developer runs does not count.
    export WORK OUT DBTOOL="$dbtool" XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config" QT_QPA_PLATFORM=xcb
    # xvfb-run -a looks for a free display from its start number on; two
    # runs started together from the same number can both take it, so each
    # starts from its own.
    timeout "$limit" xvfb-run -a -n $((100 + ($$ + RANDOM) % 800)) -s "-screen 0 1280x800x24" bash "$script" --inside
}
