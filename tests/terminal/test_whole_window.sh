#!/usr/bin/env bash
# Windows larger and smaller than the PC's 80x25 in a real terminal: 132x43
# and 200x60 filled (rows - 1 lines, the prompt on the last row, a line
# folded at the last column), the help read page by page at 80x12, and q and
# Ctrl-C ending the pager in a window too small for it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init whole_window "${1:-}"

size_is() { [ "$(stty -F "$1" size)" = "$2" ]; }

# window COLUMNS ROWS: the window resized, and the terminal told so.
window() {
    vx_tmux resize-window -t main -x "$1" -y "$2"
    local tty
    tty=$(vx_tmux display-message -p -t "$VX_PANE" '#{pane_tty}')
    vx_wait "the terminal to be $1x$2" size_is "$tty" "$2 $1"
}

vx_cursor_y() { vx_tmux display-message -p -t "$VX_PANE" '#{cursor_y}'; }

# A line of 200 characters first: 131 w and 69 v, so that where it folds
# shows in the text.
ws=$(printf 'w%.0s' {1..131})
vs=$(printf 'v%.0s' {1..69})
{
    echo "$ws$vs"
    seq -f 'line %g' 2 300
} >"$VX_DIR/doc.txt"
seq -f 'line %g' 1 100 >"$VX_DIR/plain.txt"

vx_say "132x43: 42 lines a screen, the 200-character line folded at 131, the prompt on row 42"
window 132 43
vx_clear
vx_line "run wide vellix doc.txt"
vx_wait_screen "$(echo "$ws"; echo "$vs"; vx_lines 2 41; echo "--doc.txt--")" "the first screen at 132x43"
[ "$(vx_cursor_y)" = 42 ] || vx_fail "the cursor is on row $(vx_cursor_y), not on the prompt's row 42"
vx_keys Space
vx_wait_screen "$(vx_lines 42 83; echo "--doc.txt--")" "the next 42 lines at 132x43"
vx_keys h
vx_wait_screen "$(vx_lines 84 104; echo "--doc.txt--")" "half a screen, 21 lines, at 132x43"
vx_keys 3 Space
vx_wait_screen "$(vx_lines 189 230; echo "--doc.txt--")" "3 screens, 126 lines, at 132x43"
vx_keys q
vx_expect_status wide 0

vx_say "200x60: 59 lines a screen, the 200-character line folded at 199"
window 200 60
vx_clear
vx_line "run large vellix doc.txt"
vx_wait_screen "$(echo "$ws${vs:0:68}"; echo "v"; vx_lines 2 58; echo "--doc.txt--")" "the first screen at 200x60"
[ "$(vx_cursor_y)" = 59 ] || vx_fail "the cursor is on row $(vx_cursor_y), not on the prompt's row 59"
vx_keys q
vx_expect_status large 0

vx_say "80x12: the help a page at a time, every line of it read; then the chunk it erased"
window 80 12
vx_clear
vx_line "run help vellix plain.txt"
vx_wait_screen "$(vx_lines 1 11; echo "--plain.txt--")" "the first screen at 80x12"
vx_keys '?'
page1=$(
    echo
    echo "Vellix Help:"
    echo
    echo "    <sp>    next screen"
    echo "    <cr>    next line"
    echo "    h       next half page"
    echo "    r       rewind current file"
    echo "    e       edit current file"
    echo "    n       go to next file"
    echo "    p       go to previous file"
    echo "    f       choose a new file"
    echo "--plain.txt--"
)
vx_wait_screen "$page1" "the help's first page"
vx_keys Space
page2=$(
    echo "    !       push to shell"
    echo "    ?       print this text"
    echo "    v       print version"
    echo "    ^G      abort a command while entering text"
    echo "    q       quit"
    echo
    echo "--plain.txt--"
)
vx_wait_screen "$page2" "the help's second page"
vx_keys Space
vx_wait_screen "$(vx_lines 1 11; echo "--plain.txt--")" "the chunk the help erased, again"
vx_keys '?'
vx_wait_screen "$page1" "the help's first page again"
vx_keys q
vx_expect_status help 0
vx_expect_restored help

# At 10x2 the shell's own lines wrap: the status is read from its file, and
# the screen checked once the window is large again.
vx_say "10x2: the window says it is too small; q ends the pager"
window 80 25
vx_clear
window 10 2
vx_line "run small vellix plain.txt"
vx_wait_screen "$(echo Vellix; echo "needs a")" "the reason at 10x2"
vx_keys x Space
vx_keys q
[ "$(vx_status small)" = 0 ] || vx_fail "q at 10x2 ended the pager with status $(vx_status small)"
vx_expect_restored small

vx_say "10x2: Ctrl-C ends the pager too"
window 80 25
vx_clear
window 10 2
vx_line "run interrupted vellix plain.txt"
vx_wait_screen "$(echo Vellix; echo "needs a")" "the reason at 10x2"
vx_keys C-c
[ "$(vx_status interrupted)" = 130 ] ||
    vx_fail "Ctrl-C at 10x2 ended the pager with status $(vx_status interrupted)"
vx_expect_restored interrupted
window 80 25
vx_wait_text "status=130 (interrupted)"

echo "PASS: 132x43 and 200x60 filled, the help paged at 80x12, q and Ctrl-C at 10x2"
