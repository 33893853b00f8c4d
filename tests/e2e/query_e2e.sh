#!/bin/bash
# The built program on a virtual X display: log in, open "保单处理" ›
# "保单查询", tick the motor kind and two criteria (车辆种类 企业车辆, 实收保费
# 未收), "查询", and export the result: the footer's count in the workbook
# equals sqlite3's count of the same criteria, and so do the rows.
# Usage: query_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

. "$(dirname "$0")/lib.sh"

# Places in the main window (1024x700 at the screen's corner under Xvfb,
# which has no window manager), relative to it; the query fills the window.
KIND_BOX="616 150"
RECEIVED_BOX="178 235"
VEHICLE_BOX="178 264"
QUERY_BUTTON="920 401"
EXPORT_BUTTON="403 103"

# Ticks a criterion, which puts the focus in its list, and picks the item
# COUNT places below the empty first one.
pick() { click "$1"; press Down "$2"; }
expected() {
    db "select count(*) from 车险投保单 where 车辆种类='企业车辆' and (实收保费=0 or 实收保费 is null)"
}
# The exported sheet: "<footer count> <data rows>" (a header row, then the
# rows, then the footer's totals).
exported() {
    /usr/bin/python3 - "$1" <<'PY'
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
assert ws.cell(1, 1).value == "序号", ws.cell(1, 1).value
print(ws.cell(ws.max_row, 1).value, ws.max_row - 2)
PY
}

inside() {
    start_program
    log_in admin
    dismiss_reminder
    focus "$MAIN"
    # Alt enters the menu bar on "系统功能"; Right twice to "保单处理", Down
    # opens it on "保单新增", Down again to "保单查询".
    xdotool key --delay 100 alt Right Right Down Down Return
    sleep 1.5
    shot query_e2e_open.png

    # The kind list: "", 机动车辆保险, ...; 车辆种类: "", 个人车辆, 企业车辆;
    # 实收保费: "", 已收, 未收.
    pick "$KIND_BOX" 1
    pick "$VEHICLE_BOX" 2
    pick "$RECEIVED_BOX" 2
    shot query_e2e_criteria.png
    click "$QUERY_BUTTON"
    sleep 1
    shot query_e2e_result.png

    click "$EXPORT_BUTTON"
    save_export "$WORK/query.xlsx" query_e2e_result.png
    WANT=$(expected)
    GOT=$(exported "$WORK/query.xlsx") || fail "the workbook could not be read"
    [ "$GOT" = "$WANT $WANT" ] || fail "footer count and rows '$GOT', sqlite3 counts $WANT (see query_e2e_result.png)"
    kill -0 "$PID" 2>/dev/null || fail "the program ended"
    echo "PASS: two criteria on the motor kind, $WANT policies in the footer as sqlite3 counts them"
    exit 0
}

prepare() {
    /usr/bin/python3 -c 'import openpyxl' 2>/dev/null || fail "python3-openpyxl is not installed"
    # The criteria must narrow: some motor policies match, not all.
    local n all
    n=$(expected)
    all=$(db "select count(*) from 车险投保单")
    [ "$n" -gt 0 ] && [ "$n" -lt "$all" ] || fail "the demo database gives $n of $all motor policies"
}

e2e_main "$0" 100 "$@"
