#!/bin/bash
# The built program on a virtual X display: log in, F2 for a new motor
# policy, fill the editor along its Enter chain (source, category, number,
# insured, contact, cover period, premium), save with "保存", and find the
# policy and its companion customer-register row in the database.
# Usage: motor_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

# The demo's motor numbers all start with 217000022.
NUMBER=99999999999999999999
INSURED="E2E Insured"
CONTACT="E2E Contact"
KIND=机动车辆保险

. "$(dirname "$0")/lib.sh"

inside() {
    start_program
    log_in admin

    focus "$MAIN"
    xdotool key F2
    EDITOR=$(find_window '^机动车辆保险投保单$') || true
    [ -n "$EDITOR" ] || fail "F2 did not open the motor policy editor"
    enter_motor_policy "$EDITOR" "$NUMBER" "$INSURED" "$CONTACT" "" motor_e2e

    expect_saved '^机动车辆保险投保单$' motor_e2e_saved.png

    ROW=$(db "select 业务来源 <> '', 车辆种类, 被保险人, 行驶证车主, 证件类型, 联系人, 保险起期, 保险止期, 保险费合计,
                     险种, 用户 from 车险投保单 where 保单号='$NUMBER'")
    WANT="1|个人车辆|$INSURED|$INSURED|居民身份证|$CONTACT|2027-01-01|2027-12-31|12345600|$KIND|admin"
    [ "$ROW" = "$WANT" ] || fail "the policy row is '$ROW', wanted '$WANT'"
    [ "$(db "select count(*) from 车险投保单 where 保单号='$NUMBER'")" = 1 ] || fail "not one policy row"
    CUSTOMER=$(db "select zlxr, xianzhong, 用户, khly = (select 业务来源 from 车险投保单 where 保单号='$NUMBER')
                   from khgx where baodanhao='$NUMBER'")
    [ "$CUSTOMER" = "$CONTACT|$KIND|admin|1" ] || fail "the companion khgx row is '$CUSTOMER', wanted '$CONTACT|$KIND|admin|1'"
    echo "PASS: new motor policy and its customer-register row saved through the editor"
    exit 0
}

prepare() {
    [ "$(db "select count(*) from 车险投保单 where 保单号='$NUMBER'")" = 0 ] ||
        fail "the demo database already holds policy $NUMBER"
}

e2e_main "$0" 60 "$@"
