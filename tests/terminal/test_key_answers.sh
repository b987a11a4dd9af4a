#!/usr/bin/env bash
# Keys that are more than one byte on a terminal: a clipboard's answer (OSC
# 52) of 8 KiB, full of Q's, is taken whole and quits nothing; Alt-Q (ESC
# then q) rings instead of quitting; the Delete key (ESC [ 3 ~) takes back a
# count digit, and a typed character in the new-file entry.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init key_answers "${1:-}"

seq -f 'line %g of a' 1 60 >"$VX_DIR/a.txt"
seq -f 'line %g of b' 1 60 >"$VX_DIR/b.txt"
bell_flag() { vx_tmux display-message -p -t "$VX_PANE" '#{window_bell_flag}'; }

# hex FORMAT: the bytes printf makes of FORMAT, as send-keys -H takes them.
hex() { printf "$1" | od -An -tx1 -v; }

# send_answer TERMINATOR: ESC ] 52 ; c ; then 8 KiB of base64 (each "QUFB"
# four commands, Q quitting), then the terminator, from one tmux command so
# that the terminal sends it without a pause, as a terminal answers.
payload=$(printf 'QUFB%.0s' $(seq 2048))
send_answer() {
    # shellcheck disable=SC2046 # one argument a byte
    vx_tmux send-keys -t "$VX_PANE" -H $(hex '\033]52;c;') \; \
        send-keys -t "$VX_PANE" -l -- "$payload" \; \
        send-keys -t "$VX_PANE" -H $(hex "$1")
}

a_1_24=$(vx_lines 1 24 'line %g of a')

vx_say "the pager at the first screen of a.txt"
vx_line "run key_answers vellix a.txt"
vx_wait_screen "$a_1_24"$'\n'"--a.txt--" "the first screen of a.txt"

vx_say "two clipboard answers of 8 KiB, ended by BEL and by ESC \\, then v"
send_answer '\007'
send_answer '\033\\'
vx_keys v
vx_wait_screen "$a_1_24"$'\n'"Vellix v$VX_VERSION" "the screen after the answers and v"
[ "$(bell_flag)" = 0 ] || vx_fail "the bell rang: a letter of an answer was taken as a key"
[ ! -e "$VX_DIR/key_answers.status" ] || vx_fail "the pager ended during the answers"

vx_say "Alt-Q (ESC q at once) rings and the pager stays"
# shellcheck disable=SC2046
vx_keys -H $(hex '\033q')
vx_wait "the bell flag" test "$(bell_flag)" = 1
[ ! -e "$VX_DIR/key_answers.status" ] || vx_fail "Alt-Q ended the pager"
vx_expect_screen "$a_1_24"$'\n'"Vellix v$VX_VERSION" "the screen after Alt-Q"

vx_say "2, Delete, space: the digit taken back, one screen (lines 25-48)"
vx_keys 2
vx_wait_row 24 "2"
vx_keys DC
vx_wait_row 24 ""
vx_keys Space
vx_wait_screen "$(vx_lines 25 48 'line %g of a')"$'\n'"--a.txt--" "lines 25-48 of a.txt"

vx_say "f, b.txtx, Delete, Enter: b.txt opened"
vx_keys f
vx_wait_row 24 "New file:"
vx_type b.txtx
vx_wait_row 24 "New file:  b.txtx"
vx_keys DC
vx_wait_row 24 "New file:  b.txt"
vx_keys Enter
vx_wait_screen "$(vx_lines 1 24 'line %g of b')"$'\n'"--b.txt--" "the first screen of b.txt"

vx_keys q
vx_expect_status key_answers 0
vx_expect_restored key_answers

echo "PASS: long answers, Alt keys and the Delete key at the prompt and in an entry"
