#!/usr/bin/env bash
# Paging a pipe: the text comes from standard input, the keys from the
# keyboard of the same terminal, and the prompt names "stdin".
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init pipe "${1:-}"

vx_say "seq 100 | vellix: the first 24 lines and --stdin--"
vx_line 'seq 100 | run p vellix'
vx_wait_screen "$(seq 1 24; echo "--stdin--")" "the first screen of the pipe"

vx_say "space: the next 24 lines of the pipe"
vx_keys Space
vx_wait_screen "$(seq 25 48; echo "--stdin--")" "the second screen of the pipe"

vx_say "3 then Enter: cleared, then 3 lines"
vx_keys 3 Enter
vx_wait_screen "$(seq 49 51; echo "--stdin--")" "the screen after 3 and Enter"

vx_say "r cannot rewind a pipe: the next screen goes on where reading stopped"
vx_keys r
vx_wait_screen "$(seq 52 75; echo "--stdin--")" "the screen after r"

vx_say "? then space: the help, then the pipe goes on where reading stopped"
vx_keys '?'
vx_wait_text "Vellix Help:"
vx_wait_cursor_row "--stdin--"
vx_keys Space
vx_wait_screen "$(seq 76 99; echo "--stdin--")" "the screen after ? and space"

vx_say "the end of the pipe: --stdin [EOF]--, and space ends the pager with status 0"
vx_keys Space
vx_wait_screen "$(seq 100 100; echo "--stdin [EOF]--")" "the end of the pipe, after a clear"
vx_keys Space
vx_expect_status p 0
vx_expect_restored p

vx_say "a pipe whose writer is still running: the keys still come from the keyboard"
vx_clear
# The writer stops after its first lines and only goes on when told, so the
# pager waits for a key while the pipe is open and empty.
mkfifo "$VX_DIR/go"
vx_line '{ seq -f "early %g" 1 30; cat go >/dev/null; seq -f "late %g" 1 3; } | run w vellix'
vx_wait_screen "$(seq -f 'early %g' 1 24; echo "--stdin--")" "the first screen of a slow pipe"
vx_keys v
vx_wait_row 24 "Vellix v$VX_VERSION"
vx_keys Space
vx_wait_screen "$(seq -f 'early %g' 25 30)" "the rest of what the pipe had written, the pager waiting for more"
echo >"$VX_DIR/go"
vx_wait_screen "$(seq -f 'early %g' 25 30; seq -f 'late %g' 1 3; echo "--stdin [EOF]--")" \
    "the screen once the writer went on and ended"
vx_keys q
vx_expect_status w 0
vx_expect_restored w

vx_say "standard output a file: the text goes there in text mode, the clearing to the terminal, the keys from the keyboard"
vx_clear
seq -f 'line %g' 1 100 >"$VX_DIR/a.txt"
vx_line "run out sh -c 'exec vellix a.txt >out.txt'"
vx_wait_screen "" "an empty screen: cleared on the terminal, the text in the file"
vx_keys Space q
vx_expect_status out 0
vx_expect_restored out
erase=$'\r'$(printf '%53s' '')$'\r'
{
    seq -f 'line %g' 1 24 | sed 's/$/\r/'
    printf '%s' "--a.txt--$erase"
    seq -f 'line %g' 25 48 | sed 's/$/\r/'
    printf '%s' "--a.txt--$erase"
} >"$VX_DIR/out.expected"
cmp -s "$VX_DIR/out.expected" "$VX_DIR/out.txt" ||
    vx_fail "standard output holds something else: $(cmp "$VX_DIR/out.expected" "$VX_DIR/out.txt" 2>&1; od -c "$VX_DIR/out.txt" | tail -5)"

echo "PASS: paging a pipe"
