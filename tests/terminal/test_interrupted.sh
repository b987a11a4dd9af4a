#!/usr/bin/env bash
# A signal that interrupts a blocking call changes nothing: the key wait,
# opening a FIFO, reading a pipe, writing to a stalled reader and waiting for
# a command each go on after it (SIGCONT here: handled, and harmless on its
# own). A document that cannot seek goes on from where it was after a
# command. A command interpreter killed by SIGKILL does not leave the pager
# stopped in the background.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init interrupted "${1:-}"

# Writers and readers are started here, not in the pane, so that each can be
# ended by its pid whatever becomes of the test.
helpers=()
trap 'for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done; vx_cleanup' EXIT

seq -f 'line %g of a' 1 100 >"$VX_DIR/a.txt"
fifo=$VX_DIR/fifo
gate=$VX_DIR/gate
mkfifo "$fifo" "$gate"
open_gate() { echo go >"$gate"; }

# interrupt PID: three SIGCONTs, each one once the pager waits again.
interrupt() {
    local n
    for n in 1 2 3; do
        vx_wait "the pager to wait before signal $n" sleeping "$1"
        kill -CONT "$1"
    done
    vx_wait "the pager to wait after the signals" sleeping "$1"
}
sleeping() { [ "$(vx_state "$1")" = S ]; }
opening() { [ "$(cat "/proc/$1/wchan" 2>/dev/null)" = wait_for_partner ]; }
# has_terminal PID: the terminal's foreground process group is PID's own.
has_terminal() { [ "$(awk '{ sub(/^.*\) /, ""); print $6 }' "/proc/$1/stat")" = "$1" ]; }

vx_say "the key wait: interrupted three times, the next key acts"
vx_clear
vx_line 'run key vellix a.txt'
vx_wait_row 24 "--a.txt--"
interrupt "$(vx_pid key)"
vx_keys v
vx_wait_cursor_row "Vellix v$VX_VERSION"
vx_keys q
vx_expect_status key 0
vx_expect_restored key

vx_say "opening a FIFO that has no writer: interrupted three times, still waiting; a writer comes"
vx_clear
vx_line 'run open vellix fifo'
open_pid=$(vx_pid open)
vx_wait "the pager to wait in open()" opening "$open_pid"
interrupt "$open_pid"
opening "$open_pid" || vx_fail "the pager no longer waits in open() after the signals"
echo "the writer came" >"$fifo" &
helpers+=($!)
vx_wait_screen "$(echo "the writer came"; echo "--fifo [EOF]--")" "the FIFO's text"
vx_keys q
vx_expect_status open 0
vx_expect_restored open

vx_say "reading a FIFO whose writer is silent: interrupted three times, still waiting; the text comes"
vx_clear
(
    read -r _ <"$gate"
    echo "the writer wrote"
) >"$fifo" &
helpers+=($!)
vx_line 'run read vellix fifo'
vx_wait_screen "" "the cleared screen while the writer writes nothing"
interrupt "$(vx_pid read)"
open_gate
vx_wait_screen "$(echo "the writer wrote"; echo "--fifo [EOF]--")" "the FIFO's text"
vx_keys q
vx_expect_status read 0
vx_expect_restored read

vx_say "writing to a reader that stalls: interrupted three times, nothing lost or doubled"
# 3,000 lines of 70 characters, far more than a pipe holds; the reader
# reads nothing until the gate opens.
perl -e 'printf "%069d\n", $_ for 1 .. 3000' >"$VX_DIR/big.txt"
(
    exec <"$fifo"
    read -r _ <"$gate"
    exec cat >"$VX_DIR/written"
) &
helpers+=($!)
vx_clear
vx_line 'run write sh -c "exec vellix big.txt >fifo"'
write_pid=$(vx_pid write)
vx_keys 9 9 9 Space
interrupt "$write_pid"
open_gate
vx_keys Space
vx_expect_status write 0
vx_expect_restored write
# The lines, once each and in order, between the prompts the pager wrote
# (each erased again, with the count typed at the first).
perl -0777 -pe 's/--big\.txt(?: \[EOF\])?--//g; s/\r {53}\r(?:\d+\r {53}\r)?//g; s/\r\n/\n/g' \
    "$VX_DIR/written" >"$VX_DIR/lines"
cmp -s "$VX_DIR/lines" "$VX_DIR/big.txt" ||
    vx_fail "what reached the reader is not the document: $(cmp "$VX_DIR/lines" "$VX_DIR/big.txt" 2>&1)"

vx_say "waiting for a command: interrupted three times, the pager waits until it is over"
vx_clear
vx_line 'COMSPEC=/bin/sh run child vellix a.txt'
vx_wait_row 24 "--a.txt--"
child_pid=$(vx_pid child)
vx_keys '!'
vx_line 'read -r _ <gate; echo "the command ended"'
vx_wait "the command to start" vx_has_children "$child_pid"
interrupt "$child_pid"
vx_screen_has "Returning to vellix..." && vx_fail "the pager went on before the command was over"
open_gate
vx_wait_cursor_row "--a.txt--"
vx_screen_has "the command ended" || vx_fail "the command's output is missing"
vx_keys v
vx_wait_cursor_row "Vellix v$VX_VERSION"
vx_keys q
vx_expect_status child 0
vx_expect_restored child

vx_say "vellix <(seq 100000), !true, space: the text that follows, nothing skipped"
vx_clear
vx_line 'COMSPEC=/bin/sh run substitution vellix <(seq 100000)'
vx_wait_screen "$(seq 1 24; echo "--/dev/fd/63--")" "the first screen"
vx_keys '!'
vx_line true
vx_wait_cursor_row "--/dev/fd/63--"
vx_screen_has "Returning to vellix..." || vx_fail "no 'Returning to vellix...' after the command"
vx_keys Space
vx_wait_screen "$(seq 25 48; echo "--/dev/fd/63--")" "the screen after the command"
vx_keys q
vx_expect_status substitution 0
vx_expect_restored substitution

vx_say "an interactive command interpreter killed by SIGKILL: the pager takes the terminal back, not stopped"
vx_clear
vx_line 'COMSPEC=/bin/bash run killed vellix a.txt'
vx_wait_row 24 "--a.txt--"
killed_pid=$(vx_pid killed)
vx_keys '!' Enter
vx_wait "the interactive interpreter to start" vx_has_children "$killed_pid" bash
interpreter=$(vx_children "$killed_pid" bash)
vx_wait "the interpreter to take the terminal for its own process group" has_terminal "$interpreter"
kill -KILL "$interpreter"
vx_wait_cursor_row "--a.txt--"
[ "$(vx_state "$killed_pid")" = T ] && vx_fail "the pager is stopped"
vx_keys v
vx_wait_cursor_row "Vellix v$VX_VERSION"
vx_keys q
vx_expect_status killed 0
vx_expect_restored killed

echo "PASS: interrupted blocking calls, a pipe across a command, a killed interpreter"
