#!/usr/bin/env bash
# A FIFO as the document, by name and as standard input, with a writer that
# is slow to come or slow to write: the pager waits and then shows the text,
# Ctrl-C while it waits ends it by the signal with the terminal put back,
# Ctrl-Z and fg while an open waits make it again, and a command leaves the
# FIFO open, so paging goes on where it was.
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

# gated_writer FIRST: writes the lines 1 to FIRST of "line %g of fifo" and
# holds the FIFO open until the gate is opened, then writes "after the
# command" and closes it.
gated_writer() {
    (
        seq -f 'line %g of fifo' 1 "$1"
        read -r _ <"$gate"
        echo "after the command"
    ) >"$fifo" &
    writers+=($!)
}

# fifo_links PID: how many of the pager's descriptors are the FIFO.
fifo_links() {
    local fd count=0
    for fd in /proc/"$1"/fd/*; do
        [ "$(readlink "$fd" 2>/dev/null)" = "$fifo" ] && count=$((count + 1))
    done
    echo "$count"
}

vx_say "! on a FIFO: kept open, not opened again; after the command the text goes on from where it was"
vx_clear
gated_writer 30
vx_line 'COMSPEC=/bin/sh run push vellix fifo'
vx_wait_screen "$(vx_lines 1 24 'line %g of fifo'; echo "--fifo--")" "the first screen of the FIFO"
push_pid=$(vx_pid push)
vx_keys '!'
vx_line 'echo ran'
vx_wait_cursor_row "--fifo--"
vx_screen_has "Returning to vellix..." || vx_fail "no 'Returning to vellix...' after the command"
[ "$(fifo_links "$push_pid")" = 1 ] || vx_fail "the pager holds the FIFO $(fifo_links "$push_pid") times"
open_gate
vx_keys Space
vx_wait_screen "$(vx_lines 25 30 'line %g of fifo'; echo "after the command"; echo "--fifo [EOF]--")" \
    "the rest of the FIFO, nothing skipped and nothing twice"
vx_keys q
vx_expect_status push 0
vx_expect_restored push
end_writers
writers=()

# A stop while the pager waits in open() for a writer: the open is made
# again once the pager is continued, and no report of a file that cannot be
# opened comes of it.
# opening PID: the process waits in open() for a FIFO's writer.
opening() { [ "$(cat "/proc/$1/wchan" 2>/dev/null)" = wait_for_partner ]; }

# stop_while_opening ID: Ctrl-Z while run ID waits to open the FIFO, then
# fg; the pager waits for a writer again, and one comes.
stop_while_opening() {
    local pid
    pid=$(vx_pid "$1")
    vx_wait "run '$1' to wait in open() for a writer" opening "$pid"
    vx_keys C-z
    vx_wait "run '$1' to be stopped" stopped "$pid"
    vx_wait_text "Stopped"
    vx_line fg
    vx_wait "run '$1' to wait in open() again after fg" opening "$pid"
    vx_screen_has "ABORT" && vx_fail "the interrupted open was reported as a failure"
    late_writer "came after the stop"
}
stopped() { [ "$(vx_state "$1")" = T ]; }

vx_say "Ctrl-Z and fg while vellix fifo waits to open it: the open is made again, the writer's text shown"
vx_clear
vx_line 'run stop_open vellix fifo'
stop_while_opening stop_open
vx_wait_screen "$(echo "came after the stop"; echo "--fifo [EOF]--")" "the text after the stop"
vx_keys q
vx_expect_status stop_open 0
vx_expect_restored stop_open

vx_say "Ctrl-Z and fg while f waits to open a FIFO: the open is made again, the writer's text shown"
vx_clear
echo "the first file" >"$VX_DIR/first.txt"
vx_line 'run stop_f vellix first.txt'
vx_wait_cursor_row "--first.txt [EOF]--"
vx_keys f
vx_line fifo
stop_while_opening stop_f
vx_wait_cursor_row "--fifo [EOF]--"
vx_screen_has "came after the stop" || vx_fail "the FIFO's text is not shown after f"
vx_keys q
vx_expect_status stop_f 0
vx_expect_restored stop_f

# A command that puts a FIFO in the place of the file being paged: the file
# is opened again after it, which waits for a writer.
replace_by_fifo='rm -f swap.txt; mkfifo swap.txt'
swap=$VX_DIR/swap.txt

vx_say "Ctrl-Z and fg while the reopen after a command waits for a writer: made again, the text shown"
vx_clear
echo "a plain file" >"$swap"
vx_line 'COMSPEC=/bin/sh run stop_reopen vellix swap.txt'
vx_wait_cursor_row "--swap.txt [EOF]--"
vx_keys '!'
vx_line "$replace_by_fifo"
fifo=$swap stop_while_opening stop_reopen
vx_wait_cursor_row "--swap.txt [EOF]--"
vx_screen_has "Returning to vellix..." || vx_fail "no 'Returning to vellix...' after the reopen"
vx_keys r
vx_wait_text "came after the stop"
vx_keys q
vx_expect_status stop_reopen 0
vx_expect_restored stop_reopen

vx_say "Ctrl-C while the reopen after a command waits for a writer: status 130, the terminal put back"
vx_clear
rm -f "$swap"
echo "a plain file" >"$swap"
vx_line 'COMSPEC=/bin/sh run reopen_int vellix swap.txt'
vx_wait_cursor_row "--swap.txt [EOF]--"
vx_keys '!'
vx_line "$replace_by_fifo"
vx_wait "the reopen to wait for a writer" opening "$(vx_pid reopen_int)"
vx_keys C-c
vx_expect_status reopen_int 130
vx_expect_restored reopen_int
vx_screen_has "ABORT" && vx_fail "Ctrl-C was reported as a file that could not be opened again"

echo "PASS: FIFOs with slow writers, signals while waiting, a command while paging a FIFO"
