#!/bin/bash
# The built program on a virtual X display: log in, open "水险投保单" from the
# tool bar's "新增保单" drop-down, fill the editor along its Enter chain
# (source, serial, number by its prefix key, insured, sum insured, premium,
# rate, invoice, issue date, contact, remark, a ratio), save with "保存", and
# find the policy in the database.
# Usage: marine_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

# Down in "保单号：" puts the prefix 217000022020206; the script types the rest.
NUMBER=2170000220202069876
SERIAL=E2E-LS-01
INSURED="E2E Cargo Owner"
CONTACT="E2E Contact"
REMARK="E2E remark"

. "$(dirname "$0")/lib.sh"

# The tool bar's "新增保单" button in the main window (1024x700 at the
# screen's corner under Xvfb, which has no window manager), relative to it.
NEW_POLICY="165 45"

inside() {
    start_program
    log_in admin
    dismiss_reminder
    focus "$MAIN"
    xdotool mousemove --window "$MAIN" $NEW_POLICY click 1
    sleep 0.5
    shot marine_e2e_dropdown.png
    # The drop-down's items: "车险投保单", "水险投保单", "非车险投保单".
    xdotool key --delay 50 Down Down Return
    EDITOR=$(find_window '^水险投保单$') || true
    [ -n "$EDITOR" ] || fail "the drop-down did not open the marine policy editor (see marine_e2e_dropdown.png)"
    focus "$EDITOR"

    # The editor opens on "业务来源："; Down picks the first source. Enter
    # walks on: "保单流水号：", "保单号：" (Down: the prefix), "被保险人：",
    # "保险金额：" (typing picks "人民币" beside it), its "币种：" (Down:
    # "美元"), "保费：", its "币种：", "费率：", then "已出" (Space chooses it).
    xdotool key Down Return
    xdotool type --delay 15 "$SERIAL"
    xdotool key Return Down
    xdotool type --delay 15 "${NUMBER:15}"
    xdotool key Return
    xdotool type --delay 15 "$INSURED"
    xdotool key Return
    xdotool type --delay 15 100000
    xdotool key --delay 30 Return Down Return
    xdotool type --delay 15 350.5
    xdotool key --delay 30 Return Return
    xdotool type --delay 15 0.35
    xdotool key --delay 30 Return space Tab
    # Enter stays on the invoice choices; Tab leaves them for "出单日期：".
    xdotool type --delay 15 2024-05-06
    xdotool key Return
    xdotool type --delay 15 "$CONTACT"
    xdotool key --delay 30 Return Return
    xdotool type --delay 15 "$REMARK"
    sleep 0.3
    shot marine_e2e_basic.png

    # "备注：" leads to "净保费比例：" on "帐务".
    xdotool key Return
    xdotool type --delay 15 80
    sleep 0.3
    shot marine_e2e_accounts.png
    # The tab's chain (four ratios with their amounts, ten settlement rows of
    # amount, way and date) ends on "保存", which takes Enter.
    press Return 38
    xdotool key Return

    expect_saved '^水险投保单$' marine_e2e_saved.png

    ROW=$(db "select 业务来源 <> '', 保单流水号, 被保险人, 保险金额, 保险金额币种, 保费, 保费币种, 费率, 发票已出,
                     发票未出, 出单日期, 联系人, 备注, 净保费比例, 净保费, 险种名称, 用户, 审核
              from 水险投保单 where 保单号='$NUMBER'")
    WANT="1|$SERIAL|$INSURED|1000000000|美元|3505000|人民币|0.35|1|0|2024-05-06|$CONTACT|$REMARK|80|2804000|货物运输险|admin|未审核"
    [ "$ROW" = "$WANT" ] || fail "the policy row is '$ROW', wanted '$WANT'"
    [ "$(db "select count(*) from 水险投保单 where 保单号='$NUMBER'")" = 1 ] || fail "not one policy row"
    echo "PASS: new marine policy opened from the tool bar and saved through the editor"
    exit 0
}

prepare() {
    [ "$(db "select count(*) from 水险投保单 where 保单号='$NUMBER'")" = 0 ] ||
        fail "the demo database already holds policy $NUMBER"
}

e2e_main "$0" 100 "$@"
