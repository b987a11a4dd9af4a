#!/usr/bin/env bash
# The first screen of a real file in a real terminal, then the display
# commands with counts: each screen compared whole, row by row, so a line
# that wraps wrongly, a clear that is missing or one too many, or a count
# read wrongly shows as a different screen.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init first_screen "${1:-}"

# Lines 1-5 test how the terminal takes what the pager counts: 79 columns
# fill one row, an 80th character starts the next, a TAB at column 0 moves
# the cursor to column 8 (the count only to 1), UTF-8 shows as characters.
digits79=$(printf '%079d' 0 | tr 0 7)
{
    echo "notes.txt, a real file"
    echo "$digits79"
    echo "${digits79}Z"
    printf '\tafter a TAB\n'
    echo "naïve café, 3 µm"
    seq -f 'line %g' 6 300
} >"$VX_DIR/notes.txt"

first_screen=$(
    echo "notes.txt, a real file"
    echo "$digits79"
    echo "$digits79"
    echo "Z"
    echo "        after a TAB"
    echo "naïve café, 3 µm"
    vx_lines 6 23
    echo "--notes.txt--"
)

vx_say "the first screen: the screen cleared, 24 rows of text, the prompt on row 25"
vx_line 'run s vellix notes.txt'
vx_wait_screen "$first_screen" "the first screen"

vx_say "2 then space: 48 lines after one clear, the last 24 of them on the screen"
vx_keys 2
vx_wait_row 24 "2"
vx_keys Space
vx_wait_screen "$(vx_lines 48 71; echo "--notes.txt--")" "the screen after 2 and space"

vx_say "5 then Enter on a full screen: cleared first, then 5 lines and the prompt"
vx_keys 5 Enter
vx_wait_screen "$(vx_lines 72 76; echo "--notes.txt--")" "the screen after 5 and Enter"

vx_say "Enter: exactly one more line, no clear"
vx_keys Enter
vx_wait_screen "$(vx_lines 72 77; echo "--notes.txt--")" "the screen after Enter"

vx_say "h: half a screen, 12 lines, no clear while fewer than 24 were shown"
vx_keys h
vx_wait_screen "$(vx_lines 72 89; echo "--notes.txt--")" "the screen after h"

vx_say "h again: 12 more lines scroll the screen (30 shown since the clear)"
vx_keys h
vx_wait_screen "$(vx_lines 78 101; echo "--notes.txt--")" "the screen after the second h"

vx_say "3 then H: 36 lines after a clear"
vx_keys 3 H
vx_wait_screen "$(vx_lines 114 137; echo "--notes.txt--")" "the screen after 3 and H"

vx_say "the terminal's Backspace (DEL) takes back a digit: 1 2 Backspace Enter is one line"
vx_keys 1 2
vx_wait_row 24 "12"
vx_keys BSpace
vx_wait_row 24 "1"
vx_keys Enter
vx_wait_screen "$(vx_lines 115 138; echo "--notes.txt--")" "the screen after 1, 2, Backspace and Enter"

vx_say "digits then Ctrl-G: the prompt comes back and the count is gone"
vx_keys 4
vx_wait_row 24 "4"
vx_keys C-g
vx_wait_row 24 "--notes.txt--"
vx_keys Enter
vx_wait_screen "$(vx_lines 116 139; echo "--notes.txt--")" "the screen after 4, Ctrl-G and Enter"

vx_say "four digits: 'Argument too long.' and the count is empty again"
vx_keys 1 2 3 4
vx_wait_row 24 "Argument too long."
vx_keys Enter
vx_wait_screen "$(vx_lines 117 140; echo "--notes.txt--")" "the screen after four digits and Enter"

vx_say "cursor and function keys: one key each, the bell, nothing else (a stray 6 of PageDown would be a count)"
bell_flag() { [ "$(vx_tmux display-message -p -t "$VX_PANE" '#{window_bell_flag}')" = 1 ]; }
! bell_flag || vx_fail "the bell flag is set before any key rang it"
vx_keys Home End PageUp PageDown Up Down Left Right F1 F5 F12 IC DC
vx_wait "the bell" bell_flag
vx_keys Enter
vx_wait_screen "$(vx_lines 118 141; echo "--notes.txt--")" "the screen after the cursor and function keys and Enter"

vx_say "q: status 0, the terminal as it was"
vx_keys q
vx_expect_status s 0
vx_expect_restored s

echo "PASS: first screen, counts and half screens"
