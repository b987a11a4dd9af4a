#!/usr/bin/env bash
# What a terminal sends that is not a key: answers to requests (OSC, DCS, APC,
# PM, SOS strings), mouse reports and focus events, which a program before
# the pager may have asked for. Sent into the pane as bytes, each is taken
# whole: the letters inside them (r rewinds, P goes to the previous file,
# space and ! in a mouse report) do nothing, and no bell rings.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init answers "${1:-}"

seq -f 'line %g of a' 1 60 >"$VX_DIR/a.txt"
seq -f 'line %g of b' 1 60 >"$VX_DIR/b.txt"
bell_flag() { vx_tmux display-message -p -t "$VX_PANE" '#{window_bell_flag}'; }

# send_bytes FORMAT: the bytes printf makes of FORMAT, into the pane as the
# terminal would send them.
send_bytes() {
    local hex
    hex=$(printf "$1" | od -An -tx1 -v)
    # shellcheck disable=SC2086 # one argument a byte
    vx_tmux send-keys -t "$VX_PANE" -H $hex
}

b_25_48=$(vx_lines 25 48 'line %g of b')

vx_say "the pager at lines 25-48 of b.txt, the second of two files"
vx_line "run answers vellix a.txt b.txt"
vx_wait_row 24 "--a.txt--"
vx_keys n
vx_wait_row 24 "--b.txt--"
vx_keys Space
vx_wait_screen "$b_25_48"$'\n'"--b.txt--" "lines 25-48 of b.txt"
[ "$(bell_flag)" = 0 ] || vx_fail "the bell flag is set before the answers"

vx_say "colour answers (OSC 11, BEL and ESC \\ ended), DCS, APC, PM and SOS strings"
send_bytes '\033]11;rgb:1e1e/1e1e/1e1e\007'
send_bytes '\033]11;rgb:ffff/ffff/ffff\033\\'
send_bytes '\033P1$r0;1m\033\\'
send_bytes '\033P1+r544e=787465726d\033\\'
send_bytes '\033_Gi=31;OK\033\\'
send_bytes '\033^a private message\033\\'
send_bytes '\033Xa string for no one\033\\'
vx_say "mouse reports (X10 and SGR) and focus events"
send_bytes '\033[M !!'
send_bytes '\033[<0;10;5M\033[<0;10;5m\033[<64;40;12M'
send_bytes '\033[I\033[O'

vx_say "then v: the version on the prompt line, the screen otherwise as it was, no bell"
vx_keys v
vx_wait_screen "$b_25_48"$'\n'"Vellix v$VX_VERSION" "the screen after the answers and v"
[ "$(bell_flag)" = 0 ] || vx_fail "the bell rang: an answer was taken as a key"

vx_say "space still pages on: lines 49-60 of b.txt"
vx_keys Space
vx_wait_screen "$(vx_lines 49 60 'line %g of b'; echo "--b.txt [EOF]--")" "lines 49-60 of b.txt"

vx_say "a key the pager does not know rings the bell (so the check above could see one)"
vx_keys x
vx_wait "the bell flag" test "$(bell_flag)" = 1
vx_keys q
vx_expect_status answers 0
vx_expect_restored answers

echo "PASS: terminal answers, mouse reports and focus events are not keys"
