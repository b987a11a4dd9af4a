#!/usr/bin/env bash
# A FIFO as the document, by name and as standard input, with a writer that
# is slow to come or slow to write: the pager waits and then shows the text,
# Ctrl-C while it waits ends it by the signal with the terminal put back,
# and a push, which has to open the FIFO again, waits for a new writer.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init hostile_fifo "${1:-}"

# Writers are started here, not in the pane, so that every one of them can
# be ended by its pid whatever becomes of the test.
writers=()
end_writers() {
    local pid
    for pid in "${writers[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap 'end_writers; vx_cleanup' EXIT

fifo=$VX_DIR/fifo
gate=$VX_DIR/gate
mkfifo "$fifo" "$gate"

# slow_writer: holds the FIFO open for writing, writes "late" once the gate
# is opened (open_gate), then closes it.
slow_writer() {
    (
        read -r _ <"$gate"
        echo late
    ) >"$fifo" &
    writers+=($!)
}
open_gate() { echo go >"$gate"; }

# silent_writer: holds the FIFO open and never writes.
silent_writer() {
    sleep 600 >"$fifo" &
    writers+=($!)
}

# late_writer TEXT: opens the FIFO (now or when a reader comes), writes the
# text and closes it.
late_writer() {
    echo "$1" >"$fifo" &
    writers+=($!)
}

# Whether the pager has started and opened its terminal (/dev/tty, beside
# the standard handles it inherited): the next thing it does is opening the
# document.
holds_terminal() {
    local fd
    for fd in /proc/"$1"/fd/*; do
        [ "$(readlink "$fd" 2>/dev/null)" = /dev/tty ] && return 0
    done
    return 1
}
sleeping() { [ "$(vx_state "$1")" = S ]; }
waits() {
    vx_wait "the pager to hold its terminal" holds_terminal "$1"
    vx_wait "the pager to wait" sleeping "$1"
}

vx_say "vellix fifo, a writer that is slow to write: a cleared screen while it waits, then its text"
slow_writer
vx_line 'run slow vellix fifo'
vx_wait_screen "" "the cleared screen while the writer has not written"
waits "$(vx_pid slow)"
open_gate
vx_wait_screen "$(echo late; echo "--fifo [EOF]--")" "the text of the slow writer"
vx_keys Space
vx_expect_status slow 0
vx_expect_restored slow

vx_say "vellix fifo, no writer yet: the pager waits to open it, the screen untouched; then a writer comes"
vx_clear
vx_line 'run open vellix fifo'
waits "$(vx_pid open)"
[ "$(vx_row 0)" = 'vx$ run open vellix fifo' ] || vx_fail "the screen changed before the FIFO was open"
late_writer "came late"
vx_wait_screen "$(echo "came late"; echo "--fifo [EOF]--")" "the text of the late writer"
vx_keys q
vx_expect_status open 0
vx_expect_restored open

vx_say "Ctrl-C while the pager waits to open the FIFO: status 130, the terminal put back, no report"
vx_clear
vx_line 'run open_int vellix fifo'
waits "$(vx_pid open_int)"
vx_keys C-c
vx_expect_status open_int 130
vx_expect_restored open_int
vx_screen_has "ABORT" && vx_fail "Ctrl-C was reported as a file that could not be opened"

vx_say "Ctrl-C while the pager waits for the FIFO's first byte: status 130, the terminal put back"
vx_clear
silent_writer
vx_line 'run read_int vellix fifo'
vx_wait_screen "" "the cleared screen while the writer writes nothing"
waits "$(vx_pid read_int)"
vx_keys C-c
vx_expect_status read_int 130
vx_expect_restored read_int
end_writers
writers=()

vx_say "vellix <fifo, a writer that is slow to write: it waits, then pages it as stdin"
vx_clear
slow_writer
vx_line 'run stdin_slow vellix <fifo'
vx_wait_screen "" "the cleared screen while standard input has nothing"
waits "$(vx_pid stdin_slow)"
open_gate
vx_wait_screen "$(echo late; echo "--stdin [EOF]--")" "standard input from the slow writer"
vx_keys q
vx_expect_status stdin_slow 0
vx_expect_restored stdin_slow

vx_say "Ctrl-C while vellix <fifo waits for data: status 130, the terminal put back"
vx_clear
silent_writer
vx_line 'run stdin_int vellix <fifo'
vx_wait_screen "" "the cleared screen while standard input has nothing"
waits "$(vx_pid stdin_int)"
vx_keys C-c
vx_expect_status stdin_int 130
vx_expect_restored stdin_int
end_writers
writers=()

vx_say "! on a FIFO: opening it again waits for a new writer; its text is what r shows"
vx_clear
late_writer "first text"
vx_line 'COMSPEC=/bin/sh run push vellix fifo'
vx_wait_screen "$(echo "first text"; echo "--fifo [EOF]--")" "the first writer's text"
vx_keys '!'
vx_line 'echo ran'
vx_wait_text "ran"
push_pid=$(vx_pid push)
waits "$push_pid"
vx_screen_has "Returning to vellix..." && vx_fail "the FIFO was not opened again before returning"
late_writer "second text"
vx_wait_cursor_row "--fifo [EOF]--"
vx_screen_has "Returning to vellix..." || vx_fail "no 'Returning to vellix...' after the push"
vx_keys r
vx_wait_text "second text"
vx_wait_cursor_row "--fifo [EOF]--"
vx_keys q
vx_expect_status push 0
vx_expect_restored push

vx_say "Ctrl-C while a push waits to open the FIFO again: status 130, the terminal put back"
vx_clear
late_writer "only text"
vx_line 'COMSPEC=/bin/sh run push_int vellix fifo'
vx_wait_screen "$(echo "only text"; echo "--fifo [EOF]--")" "the writer's text"
vx_keys '!'
vx_line 'echo ran'
vx_wait_text "ran"
waits "$(vx_pid push_int)"
vx_keys C-c
vx_expect_status push_int 130
vx_expect_restored push_int

echo "PASS: FIFOs with slow writers, Ctrl-C while waiting, and a push on a FIFO"
