#!/bin/bash
# The built program on a virtual X display, in server mode: an empty Data
# folder and a fresh database on the test server; the first-run question is
# answered "连接到办公室服务器", the server dialog filled and saved, the
# office's first user set, the login passed, and a motor policy saved. The
# policy row must be on the server, server.ini beside where data.dat would
# be, and no data.dat made.
# Needs TOLVARIS_TEST_PG_URL (a server with trust authentication); skipped
# without it.
# Usage: server_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

NUMBER=88888888888888888888
INSURED="Server Insured"
CONTACT="Server Contact"

. "$(dirname "$0")/lib.sh"

# psql on the test database.
sql() { psql -X -q -At -h "$PG_HOST" -p "$PG_PORT" -U "$PG_USER" -d "$PG_DB" -c "$1"; }

inside() {
    export QT_LOGGING_RULES="tolvaris.messages.info=true"
    "$WORK/tolvaris" >"$WORK/program.log" 2>&1 &
    PID=$!
    trap 'kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null' EXIT

    # The first-run question: 新建数据库, 连接到办公室服务器, 退出; Enter's
    # button has the focus, Tab moves to the second.
    ASK=$(find_window '^提示$') || true
    [ -n "$ASK" ] || fail "no first-run question; output: $(cat "$WORK/program.log")"
    grep -q '没有找到数据库文件' "$WORK/program.log" || fail "not the first-run question: $(cat "$WORK/program.log")"
    shot server_e2e_question.png
    focus "$ASK"
    xdotool key --delay 100 Tab space
    DIALOG=$(find_window '^办公室服务器设置$') || true
    [ -n "$DIALOG" ] || fail "no server dialog after 连接到办公室服务器 (see server_e2e_question.png)"

    # 服务器地址 has the focus; Tab goes on to 端口 (its text selected),
    # 数据库, 用户名, 密码, 加密 and 测试连接; Enter is OK.
    focus "$DIALOG"
    xdotool type --delay 15 "$PG_HOST"
    xdotool key Tab
    xdotool type --delay 15 "$PG_PORT"
    xdotool key Tab
    xdotool type --delay 15 "$PG_DB"
    xdotool key Tab
    xdotool type --delay 15 "$PG_USER"
    xdotool key Tab
    xdotool type --delay 15 "any-password"
    xdotool key --delay 100 Tab Tab space
    sleep 1
    shot server_e2e_tested.png
    xdotool key Return
    gone '^办公室服务器设置$' || fail "the server dialog stayed open (see server_e2e_tested.png)"
    [ -f "$WORK/Data/server.ini" ] || fail "no server.ini written"

    # The database is empty: the office's first user.
    FIRST=$(find_window '^新建数据库$') || true
    [ -n "$FIRST" ] || { shot server_e2e_nofirst.png; fail "no first-user dialog; output: $(cat "$WORK/program.log")"; }
    focus "$FIRST"
    xdotool type --delay 20 admin
    xdotool key Tab
    xdotool type --delay 20 admin
    xdotool key Tab
    xdotool type --delay 20 admin
    xdotool key Return

    LOGIN=$(find_window '^用户登陆$') || true
    [ -n "$LOGIN" ] || { shot server_e2e_nologin.png; fail "no login window; output: $(cat "$WORK/program.log")"; }
    log_in admin

    focus "$MAIN"
    xdotool key F2
    EDITOR=$(find_window '^机动车辆保险投保单$') || true
    [ -n "$EDITOR" ] || fail "F2 did not open the motor policy editor"
    # A new database has no business sources yet: one is typed.
    enter_motor_policy "$EDITOR" "$NUMBER" "$INSURED" "$CONTACT" Office server_e2e
    expect_saved '^机动车辆保险投保单$' server_e2e_saved.png

    ROW=$(sql "select 业务来源, 车辆种类, 被保险人, 联系人, 保险起期, 保险止期, 保险费合计, 用户
               from 车险投保单 where 保单号='$NUMBER'") || fail "psql failed"
    WANT="Office|个人车辆|$INSURED|$CONTACT|2027-01-01|2027-12-31|12345600|admin"
    [ "$ROW" = "$WANT" ] || fail "the policy row on the server is '$ROW', wanted '$WANT'"
    [ "$(sql "select count(*) from khgx where baodanhao='$NUMBER'")" = 1 ] || fail "no customer row on the server"
    [ ! -e "$WORK/Data/data.dat" ] || fail "a data.dat was made beside server.ini"
    echo "PASS: first start connected to the office server, set up its database and saved a motor policy there"
    exit 0
}

prepare() {
    command -v psql >/dev/null 2>&1 || fail "psql is not installed"
    # The demo file e2e_main made: this start finds no database.
    rm -f "$WORK/Data/"*
    PG_DB="x_e2e_server_$$_$RANDOM"
    # Host, port and user of the test server's URL.
    local parts
    parts=$(python3 -c 'import sys, urllib.parse as u
p = u.urlsplit(sys.argv[1])
print(p.hostname or "localhost", p.port or 5432, u.unquote(p.username or ""))' "$TOLVARIS_TEST_PG_URL") ||
        fail "cannot read TOLVARIS_TEST_PG_URL"
    read -r PG_HOST PG_PORT PG_USER <<<"$parts"
    [ -n "$PG_USER" ] || PG_USER=$(id -un)
    export PG_HOST PG_PORT PG_USER PG_DB
    psql -X -q "$TOLVARIS_TEST_PG_URL" -c "create database $PG_DB" || fail "cannot create database $PG_DB"
    trap 'psql -X -q "$TOLVARIS_TEST_PG_URL" -c "drop database if exists $PG_DB with (force)" >/dev/null; rm -rf "$WORK"' EXIT
}

if [ "${1:-}" != "--inside" ] && [ -z "${TOLVARIS_TEST_PG_URL:-}" ]; then
    echo "SKIP: TOLVARIS_TEST_PG_URL names no PostgreSQL server"
    exit 77
fi

e2e_main "$0" 100 "$@"
