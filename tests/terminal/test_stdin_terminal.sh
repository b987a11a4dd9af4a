#!/usr/bin/env bash
# Started with nothing to page: no names, and standard input is the terminal
# itself. The pager says so on standard error and ends at once with 255,
# without clearing the screen or waiting for keys; and with no terminal at
# all to read keys from, it ends the same way.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init stdin_terminal "${1:-}"

message="Nothing to page: no file names, and standard input is the terminal."

vx_say "vellix alone: the message, status 255, the terminal put back, the screen not cleared"
vx_clear
vx_line 'echo mark before the pager'
vx_line 'run alone vellix'
vx_expect_status alone 255
vx_expect_restored alone
vx_wait_prompt
# The message is longer than a row: look for it in the rows joined.
joined=$(vx_screen | tr -d '\n')
[[ $joined == *"ABORT:- $message"* ]] || vx_fail "the message is not on the screen"
[ "$(vx_row 1)" = "mark before the pager" ] || vx_fail "the screen was cleared or scrolled away"

vx_say "the message goes to standard error, nothing to standard output"
vx_clear
vx_line "run split sh -c 'exec vellix >out.txt 2>err.txt'"
vx_expect_status split 255
vx_expect_restored split
[ ! -s "$VX_DIR/out.txt" ] || vx_fail "standard output got: $(od -c "$VX_DIR/out.txt")"
# A file takes the text with LF written as CR LF.
printf '\r\nABORT:- %s\r\n\r\n' "$message" >"$VX_DIR/err.expected"
cmp -s "$VX_DIR/err.expected" "$VX_DIR/err.txt" ||
    vx_fail "standard error holds: $(od -c "$VX_DIR/err.txt")"

vx_say "no terminal to read keys from (no controlling terminal): fatal, status 255"
vx_clear
echo "text" >"$VX_DIR/a.txt"
vx_line 'run nokeys setsid -w vellix a.txt'
vx_expect_status nokeys 255
vx_expect_restored nokeys
vx_wait_text "ABORT:- No keyboard"
[ "$(vx_row 0)" = 'vx$ run nokeys setsid -w vellix a.txt' ] ||
    vx_fail "the screen was cleared although the pager could not run"

echo "PASS: nothing to page, and no keyboard"
