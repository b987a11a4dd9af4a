#!/usr/bin/env bash
# Every catchable signal whose default action ends the program, sent to the
# pager at its prompt: it ends by that signal (status 128 + n, as the shell
# reports it) and `stty -g` afterwards is what it was before. The faults
# (SIGSEGV and the like) included, and the real-time signals.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init signal_table "${1:-}"

seq -f 'line %g of a' 1 100 >"$VX_DIR/a.txt"

# The signals, by name; their numbers are this system's.
signals=(HUP INT QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 PIPE ALRM TERM STKFLT XCPU XFSZ
    VTALRM PROF IO PWR SYS RTMIN RTMIN+1 RTMIN+8 RTMAX-1 RTMAX)

# The mode a command finds: every run must leave this one behind. (A run
# that does not is followed by stty putting it back, so the next run is
# judged on its own.)
vx_line 'stty -g >reference.stty'
vx_wait "the reference mode to be written" test -s "$VX_DIR/reference.stty"

failed=()
for name in "${signals[@]}"; do
    number=$(kill -l "$name")
    id=sig_${name//+/_plus_}
    id=${id//-/_minus_}
    vx_clear
    # No core files: the faults' default action dumps one.
    vx_line "run $id bash -c 'ulimit -c 0; exec vellix a.txt'"
    vx_wait_row 24 "--a.txt--"
    kill -s "$name" "$(vx_pid "$id")"
    status=$(vx_status "$id") || exit 1
    if [ "$status" != $((128 + number)) ]; then
        echo "--- SIG$name ($number): status $status, expected $((128 + number))" >&2
        failed+=("$name")
    elif ! cmp -s "$VX_DIR/reference.stty" "$VX_DIR/$id.after"; then
        echo "--- SIG$name ($number): stty -g was $(cat "$VX_DIR/reference.stty")," \
            "after it $(cat "$VX_DIR/$id.after")" >&2
        failed+=("$name")
        vx_wait_text "status=$status ($id)"
        vx_line 'stty "$(cat reference.stty)"'
    fi
    vx_wait_text "status=$status ($id)"
done
[ ${#failed[@]} -eq 0 ] || vx_fail "signals that did not end the pager by themselves with the terminal put back: ${failed[*]}"

echo "PASS: every ending signal ends the pager by itself, the terminal put back (${#signals[@]} signals)"
