#!/usr/bin/env bash
# A terminal that takes no escape sequences: with TERM dumb, unset or empty
# the pager writes none at all. A coloured log and an overstruck manual page
# are paged, the window is resized (the screen drawn again) and the pager
# stopped and brought back; every byte the pane received holds no ESC (the
# pane's shell has TERM=dumb too, so it writes none either), and the screens
# read as the text, cleared by newlines that scroll the last one away.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
VX_TERM=dumb
vx_init dumb "${1:-}"

# A log as git writes it with --color=always: a coloured commit line, its
# decorations in colours of their own, and the attributes set back after each.
for n in $(seq 30 -1 1); do
    printf '\e[33mcommit %040d\e[m\e[33m (\e[m\e[1;36mHEAD -> \e[m\e[1;32mmain\e[m\e[33m)\e[m\n' "$n"
    printf 'Author: A Tester <tester@example.org>\n\n    Change number %d\n\n' "$n"
done >"$VX_DIR/log.colour"
sed $'s/\e\\[[0-9;]*m//g' "$VX_DIR/log.colour" >"$VX_DIR/log.txt"

# A manual page as man hands it to a pager: bold as X BS X, underline as
# _ BS X, section after section.
overstrike() { perl -pe 's/\*(\w+)\*/join "", map { "$_\b$_" } split m{}, $1/ge; s/_(\w+)_/join "", map { "_\b$_" } split m{}, $1/ge'; }
for n in $(seq 1 12); do
    printf '*SECTION%d*\n       *ls* [_OPTION_]... [_FILE_]...\n\n' "$n"
done | overstrike >"$VX_DIR/man.overstruck"
LC_ALL=C grep -q $'\b' "$VX_DIR/man.overstruck" || vx_fail "the manual page fixture has no overstrike"
perl -pe 's/.\x08//g' "$VX_DIR/man.overstruck" >"$VX_DIR/man.txt"

# expect_no_escape ID: the run has ended, and nothing the pane received
# while it lasted holds an ESC.
expect_no_escape() {
    vx_raw_end "$1"
    local found
    found=$(LC_ALL=C grep -c $'\e' "$VX_DIR/raw-$1" || true)
    if [ "$found" != 0 ]; then
        echo "--- the first escape sequences received, as bytes:" >&2
        LC_ALL=C grep -ao $'\e.\\{0,8\\}' "$VX_DIR/raw-$1" | head -n 5 | od -An -c >&2
        vx_fail "during run '$1' the terminal received an ESC on $found lines"
    fi
}

# page ID COMMAND FILE PLAIN: the command pages FILE a screen at a time to
# its end; each screen is PLAIN's lines, 24 of them and the prompt. The text
# after a clear scrolls up from the bottom row: a last screen of fewer lines
# has the blank rows of the clear above it.
page() {
    local id=$1 command=$2 file=$3 plain=$4 lines from=1 prompt shown
    lines=$(wc -l <"$plain")
    vx_raw_start "$id"
    vx_line "run $id $command $file"
    while :; do
        prompt="--$file--"
        [ $((from + 23)) -lt "$lines" ] || prompt="--$file [EOF]--"
        shown=$((lines - from + 1 < 24 ? lines - from + 1 : 24))
        vx_wait_screen "$(for ((k = shown; k < 24; k++)); do echo; done
            sed -n "${from},$((from + 23))p" "$plain"; echo "$prompt")" \
            "the screen from line $from of $file ($id)"
        [ $((from + 23)) -lt "$lines" ] || break
        vx_keys Space
        from=$((from + 24))
    done
    vx_keys q
    vx_expect_status "$id" 0
    vx_expect_restored "$id"
    expect_no_escape "$id"
}

vx_say "TERM=dumb: a coloured log shows its text, cleared by newlines, and no ESC reaches the terminal"
page log vellix log.colour "$VX_DIR/log.txt"

vx_say "TERM unset and TERM empty: the same"
page log_unset 'env -u TERM vellix' log.colour "$VX_DIR/log.txt"
page log_empty 'env TERM= vellix' log.colour "$VX_DIR/log.txt"

vx_say "TERM=dumb: an overstruck manual page shows its characters, without bold or underline"
page man vellix man.overstruck "$VX_DIR/man.txt"

vx_say "TERM=dumb in the C locale: the PC's view, each colour's ESC as its glyph, and still no ESC sent"
for n in $(seq 1 30); do printf '\e[1;31mred %d\e[m plain\n' "$n"; done >"$VX_DIR/short.colour"
sed $'s/\e/\xe2\x86\x90/g' "$VX_DIR/short.colour" >"$VX_DIR/short.glyphs"
page short_c 'env LC_ALL=C vellix' short.colour "$VX_DIR/short.glyphs"

# --- the screen drawn again --------------------------------------------------

size_is() { [ "$(stty -F "$1" size)" = "$2" ]; }
window() {
    vx_tmux resize-window -t main -x "$1" -y "$2"
    local tty
    tty=$(vx_tmux display-message -p -t "$VX_PANE" '#{pane_tty}')
    vx_wait "the terminal to be $1x$2" size_is "$tty" "$2 $1"
}

vx_say "a resize and a stop with fg: the screen drawn again from newlines and text alone"
vx_raw_start redraw
vx_direct redraw log.colour
pid=$(vx_direct_pid)
first_screen="$(head -n 24 "$VX_DIR/log.txt"; echo "--log.colour--")"
vx_wait_screen "$first_screen" "the first screen of the log"
window 80 20
# The last 19 rows of the screen, and the prompt on the window's last row.
vx_wait_screen "$(sed -n 6,24p "$VX_DIR/log.txt"; echo "--log.colour--")" "the log drawn again in 20 rows"
# A larger window has the same 20 rows drawn again, at its bottom.
grown="$(for k in 1 2 3 4 5; do echo; done; sed -n 6,24p "$VX_DIR/log.txt"; echo "--log.colour--")"
window 80 25
vx_wait_screen "$grown" "the log drawn again in 25 rows"
vx_keys C-z
vx_wait "the pager to stop" eval '[ "$(vx_state "$pid")" = T ]'
vx_wait_prompt
vx_line fg
vx_wait_screen "$grown" "the log drawn again after fg"
vx_keys q
vx_wait_prompt
vx_direct_end redraw
vx_expect_status redraw 0
vx_expect_restored redraw
expect_no_escape redraw
