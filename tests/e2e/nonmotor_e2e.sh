#!/bin/bash
# The built program on a virtual X display: log in, F1 for a new non-motor
# policy, fill the customer page, the policy page along its Enter chain and
# the accounts page, save with "保存", and find the policy and its
# customer-register row in the database.
# Usage: nonmotor_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

# The demo's non-motor numbers all start with 217.
NUMBER=9999999999999999999
INSURED="E2E Borrower"
KIND=非车险

. "$(dirname "$0")/lib.sh"

inside() {
    start_program
    log_in admin
    dismiss_reminder

    focus "$MAIN"
    xdotool key F1
    EDITOR=$(find_window '^非车险保险单$') || true
    [ -n "$EDITOR" ] || fail "F1 did not open the non-motor policy editor"
    focus "$EDITOR"

    # The editor opens on "保单号：". Ctrl+Tab brings "客户信息" to the
    # front with the focus on its first field, "客户类别：" (Down: the first
    # category), then Tab: "行业类别：" (Down), "客户简称：", "公司名称：",
    # and nine fields on, "手机：".
    xdotool key --delay 50 ctrl+Tab Down Tab Down Tab
    xdotool type --delay 15 "E2E Short"
    xdotool key Tab
    xdotool type --delay 15 "E2E Company"
    press Tab 9
    xdotool type --delay 15 13912345678
    sleep 0.3
    shot nonmotor_e2e_customer.png

    # Back on the policy page, Enter walks its chain: number, insured,
    # document kind (Down: "居民身份证"), document number, house address,
    # lending bank (copied into the beneficiary), the cover period, both
    # insured amounts, the annual rate, the premium, the issue date (today)
    # and the business source (Down: the first), which leads on to "帐务".
    xdotool key --delay 50 ctrl+shift+Tab
    xdotool type --delay 15 "$NUMBER"
    xdotool key Return
    xdotool type --delay 15 "$INSURED"
    xdotool key --delay 30 Return Down Return
    xdotool type --delay 15 110101199001011234
    xdotool key Return
    xdotool type --delay 15 "E2E House"
    xdotool key Return
    xdotool type --delay 15 "E2E Bank"
    xdotool key Return
    xdotool type --delay 15 2027-01-01
    xdotool key Return
    xdotool type --delay 15 2027-12-31
    xdotool key Return
    xdotool type --delay 15 300000
    xdotool key Return
    xdotool type --delay 15 1234.56
    xdotool key Return
    xdotool type --delay 15 0.5
    xdotool key Return
    xdotool type --delay 15 1234.56
    xdotool key --delay 30 Return Return Down
    sleep 0.3
    shot nonmotor_e2e_policy.png
    xdotool key Return

    # "帐务": the net ratio, seven steps on to the received premium, then its
    # way, date and the nine rows after it up to the commission's date; Tab
    # past its manual check into "利润", then on to "保存".
    xdotool type --delay 15 80
    press Return 8
    xdotool type --delay 15 1234.56
    press Return 29
    xdotool key --delay 30 Tab Tab
    xdotool type --delay 15 100
    sleep 0.3
    shot nonmotor_e2e_accounts.png
    xdotool key --delay 50 Tab Tab Return

    expect_saved '^非车险保险单$' nonmotor_e2e_saved.png
    TEXT=$(db "select count(*) from 个贷投保单 where 保单号='$NUMBER'")
    [ "$TEXT" = 1 ] || fail "the save wrote no policy (see nonmotor_e2e_saved.png)"

    ROW=$(db "select 被保险人, 证件类型, 证件号码, 保险住房详细地址, 贷款银行, 受益人, 保险期限, 保险止期,
                     财产损失保险保险金额, 财产损失保险保险金额大写, 还贷保证保险赔偿限额大写, 保险年费率, 保险费,
                     业务来源 <> '', 净保费比例, 净保费, 实收保费, 利润, 险种, 用户, 审核
              from 个贷投保单 where 保单号='$NUMBER'")
    WANT="$INSURED|居民身份证|110101199001011234|E2E House|E2E Bank|E2E Bank|2027-01-01|2027-12-31|3000000000|叁拾万元整|壹仟贰佰叁拾肆元伍角陆分|0.5|12345600|1|80|9876500|12345600|100|$KIND|admin|未审核"
    [ "$ROW" = "$WANT" ] || fail "the policy row is '$ROW', wanted '$WANT'"
    CUSTOMER=$(db "select zlxr, khjc, gsmc, sj, khlb is null, xianzhong, 用户,
                          khly = (select 业务来源 from 个贷投保单 where 保单号='$NUMBER')
                   from khgx where baodanhao='$NUMBER'")
    WANT="$INSURED|E2E Short|E2E Company|13912345678|1|$KIND|admin|1"
    [ "$CUSTOMER" = "$WANT" ] || fail "the companion khgx row is '$CUSTOMER', wanted '$WANT'"
    echo "PASS: new non-motor policy and its customer-register row saved through the editor"
    exit 0
}

prepare() {
    [ "$(db "select count(*) from 个贷投保单 where 保单号='$NUMBER'")" = 0 ] ||
        fail "the demo database already holds policy $NUMBER"
    [ "$(db "select count(*) from ywly where 用户='admin'")" -gt 0 ] || fail "the demo gives admin no business source"
}

e2e_main "$0" 90 "$@"
