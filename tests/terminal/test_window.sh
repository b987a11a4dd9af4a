#!/usr/bin/env bash
# The window's size in a real terminal: windows smaller than 80x25 paged to
# the end with every line seen, a resize while paging, the screen back after
# Ctrl-Z and fg, and a path of 40 characters typed after f.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init window "${1:-}"

# Every 7th line is wider than any of the windows: it takes two rows or more.
for i in $(seq 1 300); do
    if ((i % 7 == 0)); then
        printf 'line %d %s\n' "$i" "$(printf 'w%.0s' {1..100})"
    else
        printf 'line %d\n' "$i"
    fi
done >"$VX_DIR/doc.txt"

# window COLUMNS ROWS: the window resized, and the terminal told so (which
# is when the programs on it get SIGWINCH).
size_is() { [ "$(stty -F "$1" size)" = "$2" ]; }

window() {
    vx_tmux resize-window -t main -x "$1" -y "$2"
    local tty
    tty=$(vx_tmux display-message -p -t "$VX_PANE" '#{pane_tty}')
    vx_wait "the terminal to be $1x$2" size_is "$tty" "$2 $1"
}

# page_to_the_end COLUMNS ROWS: spaces until the last prompt; every line's
# number must have been on some screen, and no row may pass the last column.
page_to_the_end() {
    local columns=$1 rows=$2 seen=$VX_DIR/seen.$1x$2
    : >"$seen"
    vx_clear
    vx_line "run paged$1 vellix doc.txt"
    local screen
    while :; do
        vx_wait "a prompt" eval '[[ "$(vx_cursor_row)" == --doc.txt* ]]'
        screen=$(vx_screen)
        printf '%s\n' "$screen" >>"$seen"
        if awk -v w="$columns" 'length($0) >= w { bad = 1 } END { exit !bad }' <<<"$screen"; then
            vx_show_screen
            vx_fail "a row reaches the last column of a ${columns}-column window"
        fi
        if [[ "$(vx_cursor_row)" == *"[EOF]--" ]]; then
            break
        fi
        [ "$(vx_cursor_row)" = "--doc.txt--" ] && [ "$(vx_tmux display-message -p -t "$VX_PANE" '#{cursor_y}')" = $((rows - 1)) ] ||
            vx_fail "a full screen's prompt is not on the window's last row"
        vx_keys Space
        vx_wait "the next screen" eval '[ "$(vx_screen)" != "$screen" ]'
    done
    vx_keys q
    vx_expect_status "paged$1" 0
    local missing
    missing=$(comm -23 <(seq 1 300 | sort) \
        <(grep -o '^line [0-9]*' "$seen" | cut -d' ' -f2 | sort -u))
    [ -z "$missing" ] || vx_fail "lines never seen at ${columns}x${rows}: $(echo $missing | head -c 200)"
}

vx_say "an 80x24 window paged to the end: every line seen, no row wrapped"
window 80 24
page_to_the_end 80 24

vx_say "a 60x20 window paged to the end: every line seen, no row wrapped"
window 60 20
page_to_the_end 60 20

vx_say "a resize while paging: the rows that fit are drawn again with the prompt, the next screen follows the new size"
window 80 25
seq -f 'line %g' 1 100 >"$VX_DIR/plain.txt"
# Line 24 is wider than 60 columns: the terminal would wrap it on the
# narrower window, the pager's own drawing cuts it, which tells the two apart.
wide="line 24 $(printf 'x%.0s' {1..62})"
{ seq -f 'line %g' 1 23; echo "$wide"; seq -f 'line %g' 25 100; } >"$VX_DIR/wide.txt"
vx_clear
vx_line "run resized vellix wide.txt"
vx_wait_row 24 "--wide.txt--"
window 60 20
vx_wait_screen "$(vx_lines 6 23; echo "${wide:0:59}"; echo "--wide.txt--")" "the screen drawn again at 60x20"
vx_keys Space
vx_wait_screen "$(vx_lines 25 43; echo "--wide.txt--")" "the next screen, 19 lines at 60x20"
window 80 25
vx_wait_screen "$(vx_lines 25 43; echo "--wide.txt--")" "the screen drawn again at 80x25"
vx_keys Space
vx_wait_screen "$(vx_lines 44 67; echo "--wide.txt--")" "24 lines again at 80x25"
vx_keys q
vx_expect_status resized 0

vx_say "Ctrl-Z, the shell writes over the screen, fg: the pager's screen is back, where it was"
vx_clear
vx_direct stopped plain.txt
vx_wait_row 24 "--plain.txt--"
vx_keys Space
vx_wait_row 0 "line 25"
vx_keys 7
vx_wait_cursor_row "7"
vx_keys C-z
vx_wait_text "Stopped"
vx_wait_prompt
vx_line 'clear; seq -f "shell %g" 1 30'
vx_wait_text "shell 30"
vx_line fg
vx_wait_screen "$(vx_lines 25 48; echo "7")" "the screen after fg"
vx_keys BSpace Enter
vx_wait_screen "$(vx_lines 26 49; echo "--plain.txt--")" "one line more after fg"
vx_keys q
vx_wait_prompt
vx_direct_end stopped
vx_expect_status stopped 0
vx_expect_restored stopped

vx_say "f with a path of 40 characters: typed whole, opened after Enter, nothing taken as a key"
mkdir -p "$VX_DIR/a-folder-of-some-length/and-another"
path=a-folder-of-some-length/and-another/xt
[ ${#path} -eq 38 ] || vx_fail "the path is ${#path} characters"
path=./$path
seq -f 'new %g' 1 30 >"$VX_DIR/$path"
vx_clear
vx_line "run typed vellix plain.txt"
vx_wait_row 24 "--plain.txt--"
vx_keys f
vx_wait_cursor_row "New file:"
vx_type "$path"
vx_wait_cursor_row "New file:  $path"
vx_keys Enter
vx_wait_screen "$(vx_lines 1 24 'new %g'; echo "--$path--")" "the typed file's first screen"
vx_keys q
vx_expect_status typed 0
vx_expect_restored typed

echo "PASS: the window's size, a resize, the screen after fg, a long typed path"
