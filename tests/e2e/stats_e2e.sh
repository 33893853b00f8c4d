#!/bin/bash
# The built program on a virtual X display: "统计分析" › "业务统计", the
# non-motor policies issued in the last year, exported to check the footer's
# count and sum against sqlite3; the chart pane toggled on ("图表") for the
# non-motor and then the motor kind, with a screenshot of each.
# Usage: stats_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

. "$(dirname "$0")/lib.sh"

# Places in the statistics window, relative to it.
EXPORT_BUTTON="33 16"
CHART_BUTTON="163 16"
FROM_FIELD="163 49"

click() { xdotool mousemove --window "$DLG" $1 click 1; sleep 0.3; }
# Takes screenshot FILE until it shows the chart's bars (a loaded machine
# draws late); false after about 10 s.
shot_with_bars() {
    for _ in $(seq 20); do
        sleep 0.5
        shot "$1"
        [ "$(bar_pixels "$1")" -gt 500 ] && return 0
    done
    return 1
}
# Pixels of the bars' blue (43,108,176) in a screenshot.
bar_pixels() {
    convert "$OUT/$1" -format %c histogram:info:- | awk 'tolower($0) ~ /#2b6cb0/ { n += $1 } END { print n + 0 }'
}
# (The system Python, which has python3-openpyxl.) The last row of the workbook (the footer) as "count|sum" of the first
# column and of the column captioned CAPTION.
footer_of() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = list(ws.iter_rows(values_only=True))
col = rows[0].index(sys.argv[2])
print("%d|%.2f" % (rows[-1][0], rows[-1][col]))
PY
}

inside() {
    start_program
    log_in admin
    dismiss_reminder
    focus "$MAIN"
    # "统计分析" is the seventh menu; "业务统计" its first item.
    DLG=$(menu_open '^本月业务统计$' alt Right Right Right Right Right Right Down Return) || true
    [ -n "$DLG" ] || fail "the statistics window did not open; output: $(cat "$WORK/program.log")"
    focus "$DLG"
    sleep 0.5
    click "$FROM_FIELD"

    # The period (Enter moves on), "非车险" in the kind selector, Tab to "统计".
    xdotool type --delay 20 "$FROM"
    xdotool key Return
    xdotool type --delay 20 "$TO"
    xdotool key --delay 50 Return Down Tab space
    sleep 0.5
    shot stats_e2e_period.png

    # "导出" proposes "非车险统计.xlsx"; the footer row carries the totals.
    click "$EXPORT_BUTTON"
    save_export "$WORK/stats.xlsx" stats_e2e_period.png
    GOT=$(footer_of "$WORK/stats.xlsx" 保险费) || fail "the workbook could not be read"
    WANT=$(db "select count(*) || '|' || printf('%.2f', total(保险费) / 10000.0) from 个贷投保单
               where 出单日期 between '$FROM' and '$TO' and Flag = 0")
    [ "$GOT" = "$WANT" ] || fail "footer '$GOT', sqlite3 says '$WANT'"

    # "图表": the chart pane beside the grid.
    focus "$DLG"
    click "$CHART_BUTTON"
    shot_with_bars stats_chart_1.png || fail "no bars in the chart (see stats_chart_1.png)"

    # The motor kind of the same period: back from "统计" to the selector,
    # "车辆险", "统计"; the chart follows the grid.
    focus "$DLG"
    xdotool key --delay 50 shift+Tab Down Tab space
    shot_with_bars stats_chart_2.png || fail "no bars in the motor chart (see stats_chart_2.png)"

    kill -0 "$PID" 2>/dev/null || fail "the program ended"
    echo "PASS: 业务统计 of a year, footer $GOT as sqlite3 has it, the charts of both kinds drawn"
    exit 0
}

prepare() {
    command -v convert >/dev/null 2>&1 || fail "convert (imagemagick) is not installed"
    /usr/bin/python3 -c 'import openpyxl' 2>/dev/null || fail "python3-openpyxl is not installed"
    TO=$(date +%F)
    FROM=$(date -d '-1 year +1 day' +%F)
    export FROM TO
    [ "$(db "select count(*) from 个贷投保单 where 出单日期 between '$FROM' and '$TO' and Flag = 0")" -gt 0 ] ||
        fail "the demo has no non-motor policy in the period"
}

e2e_main "$0" 150 "$@"
