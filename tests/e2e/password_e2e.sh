#!/bin/bash
# The built program on a virtual X display with a database whose passwords
# are still plain text, as an older version wrote them: the login replaces the
# user's password by its hash, and the next start logs in through the hash.
# Usage: password_e2e.sh TOLVARIS TOLVARIS_DB OUTPUT_DIR
set -u

. "$(dirname "$0")/lib.sh"

stored() { db "select pass from admin where name='$1'"; }

inside() {
    start_program
    log_in admin
    sleep 0.3
    case "$(stored admin)" in
        '$argon2id$'*) ;;
        *) fail "admin's password was not replaced by a hash: $(stored admin)" ;;
    esac
    [ "$(stored 张三)" = 1234 ] || fail "a user who did not log in was changed: $(stored 张三)"
    shot password_e2e_main.png
    HASH=$(stored admin)

    # The program ends (no exit command needed: nothing is left to save)
    # and starts again; the same password opens it through the hash.
    kill "$PID"
    wait "$PID" 2>/dev/null
    start_program
    log_in admin
    kill -0 "$PID" 2>/dev/null || fail "the program ended after the second login"
    [ "$(stored admin)" = "$HASH" ] || fail "a login through the hash rewrote it"
    echo "PASS: a plain password becomes a hash at login and logs in again"
    exit 0
}

prepare() {
    db "update admin set pass='admin' where name='admin'; update admin set pass='1234' where name<>'admin'"
    [ "$(stored admin)" = admin ] || fail "could not store a plain password"
    # The demo file and its folder were made for their owner only.
    [ "$(stat -c %a "$WORK/Data/data.dat")" = 600 ] || fail "data.dat mode $(stat -c %a "$WORK/Data/data.dat")"
    [ "$(stat -c %a "$WORK/Data")" = 700 ] || fail "Data mode $(stat -c %a "$WORK/Data")"
}

e2e_main "$0" 90 "$@"
