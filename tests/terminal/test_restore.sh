#!/usr/bin/env bash
# Every way the pager ends by itself puts the terminal back as it found it:
# `stty -g` prints the same before and after, and the text it showed stays on
# the screen (no alternate screen).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init restore "${1:-}"

seq -f 'line %g of a' 1 30 >"$VX_DIR/a.txt"
seq -f 'line %g of b' 1 3 >"$VX_DIR/b.txt"

vx_say "q: status 0, the terminal put back, the text left on the screen"
vx_line 'run q vellix a.txt'
vx_wait_screen "$(vx_lines 1 24 'line %g of a'; echo "--a.txt--")" "the first screen of a.txt"
vx_keys q
vx_expect_status q 0
vx_expect_restored q
vx_wait_prompt
vx_screen_has "line 23 of a" || vx_fail "the text is gone from the screen after q"

vx_say "the end of the list: a.txt to its end, b.txt, then space ends with status 0"
vx_clear
vx_line 'run last vellix a.txt b.txt'
vx_wait_screen "$(vx_lines 1 24 'line %g of a'; echo "--a.txt--")" "the first screen of a.txt"
vx_keys Space
vx_wait_screen "$(vx_lines 25 30 'line %g of a'; echo "--a.txt [EOF]--")" "the end of a.txt"
vx_keys Space
vx_wait_screen "$(vx_lines 1 3 'line %g of b'; echo "--b.txt [EOF]--")" "b.txt, on a cleared screen"
vx_keys Space
vx_expect_status last 0
vx_expect_restored last

vx_say "fatal when stepping to a name that cannot be opened: status 255"
vx_clear
vx_line 'run fatal vellix a.txt missing.txt'
vx_wait_row 24 "--a.txt--"
vx_keys n
vx_expect_status fatal 255
vx_expect_restored fatal
vx_wait_text "ABORT:- Could not open file missing.txt: No such file or directory."

vx_say "fatal at start-up, before anything is shown: status 255"
vx_clear
vx_line 'run fatal0 vellix missing.txt'
vx_expect_status fatal0 255
vx_expect_restored fatal0
vx_wait_text "ABORT:- Could not open file missing.txt: No such file or directory."

vx_say "31 names: TOO MANY ARGS, status 130"
vx_clear
vx_line "run many vellix $(printf 'a.txt %.0s' {1..31})"
vx_expect_status many 130
vx_expect_restored many
vx_wait_text "TOO MANY ARGS"

echo "PASS: the terminal is put back after q, the last file and fatal"
