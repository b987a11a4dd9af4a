#!/usr/bin/env bash
# A document cannot drive the terminal: escape sequences and control bytes
# of a file (and of a file name) show as the PC's glyphs, one cell a byte,
# and the terminal neither obeys them nor answers them. Checked on the
# screen, on tmux's own state (pane title, paste buffers, bell) and on the
# raw bytes the pane received.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init glyphs "${1:-}"

title=vx-title
vx_tmux select-pane -t "$VX_PANE" -T "$title"
bell_flag() { vx_tmux display-message -p -t "$VX_PANE" '#{window_bell_flag}'; }

# raw_check FILE: what the pane received holds no sequence from the
# documents: no OSC, no status or attributes request, not the document's
# clear, and no C1 control in any form (it is well-formed UTF-8, in which a
# byte C2 followed by 80-9F can only be a C1 control). Prints what is wrong.
# Not vx_raw_check: that one lets the pager's own sequences through, the
# clear among them, so it could not tell the document's clear from the
# pager's; this one looks for what these documents hold.
raw_check() {
    local file=$1 bad=()
    LC_ALL=C grep -qF $'\e]' "$file" && bad+=("an OSC sequence (ESC ])")
    LC_ALL=C grep -qF $'\e[6n' "$file" && bad+=("a status request (ESC [ 6 n)")
    LC_ALL=C grep -qE $'\e\\[>?c' "$file" && bad+=("a device attributes request (ESC [ c)")
    LC_ALL=C grep -qF $'\e[2J|' "$file" && bad+=("the document's clear (ESC [ 2 J |)")
    if ! iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1; then
        bad+=("bytes that are not UTF-8 (a raw C1 control?)")
    elif LC_ALL=C grep -q $'\xc2[\x80-\x9f]' "$file"; then
        bad+=("a C1 control (C2 80 to C2 9F)")
    fi
    local IFS=';'
    echo "${bad[*]}"
}

vx_say "the terminal answers a status request when one reaches it (so the next checks can see one)"
vx_line "printf '\\033[6n'; read -rs -t 2 -d R answer; echo \"answer:\${answer#?}\""
vx_wait_text "answer:["
vx_clear

# --- requests that make a terminal answer --------------------------------

printf 'ask:\033[6n|\033[c|\033[>c|\033]11;?\033\\|\2336n|\302\2336n|\033[18t|\n' >"$VX_DIR/ask.txt"

vx_say "requests in a file: shown as glyphs, nothing answered, no key typed back to the pager"
[ "$(bell_flag)" = 0 ] || vx_fail "the bell flag is set before the test"
vx_raw_start ask
vx_line 'run ask vellix ask.txt'
vx_wait_screen "$(printf 'ask:\u2190[6n|\u2190[c|\u2190[>c|\u2190]11;?\u2190\\|\u00a26n|\u252c\u00a26n|\u2190[18t|\n'
    echo "--ask.txt [EOF]--")" "the screen of ask.txt"
# An answer would be in the pager's keyboard queue before this key; read as
# a key, it would ring the bell.
vx_keys v
vx_wait_row 1 "Vellix v$VX_VERSION"
[ "$(bell_flag)" = 0 ] || vx_fail "the bell rang: the terminal answered a request and the pager took the answer as a key"
vx_keys q
vx_expect_status ask 0
vx_expect_restored ask
vx_raw_end ask
problems=$(raw_check "$VX_DIR/raw-ask")
[ -z "$problems" ] || vx_fail "the terminal received $problems"

# --- sequences that change the terminal -------------------------------------

{
    echo "before the clear"
    printf 'clear:\033[2J|\n'
    printf 'title:\033]0;pwned\a|\n'
    printf 'clip:\033]52;c;cHduZWQ=\a|\n'
    printf 'csi8:\2332J|\n'
    printf 'c1utf8:\302\2332J|\n'
    printf 'dsr:\033[6n|\n'
    printf 'ctl:\001\002\177\033\014\013|\n'
    printf 'high:\200\376|\n'
    printf 'utf8:\303\251|\n'
    echo "after the glyphs"
} >"$VX_DIR/glyphs.txt"

expected=$(
    echo "before the clear"
    printf 'clear:|\n'
    printf 'title:\u2190]0;pwned|\n'
    printf 'clip:\u2190]52;c;cHduZWQ=|\n'
    printf 'csi8:\u00a22J|\n'
    printf 'c1utf8:\u252c\u00a22J|\n'
    printf 'dsr:\u2190[6n|\n'
    printf 'ctl:\u263a\u263b\u2302\u2190\u2640\u2642|\n'
    printf 'high:\u00c7\u25a0|\n'
    printf 'utf8:\u00e9|\n'
    echo "after the glyphs"
    echo "--glyphs.txt [EOF]--"
)

vx_say "a clear left out; an OSC title, an OSC 52 clipboard, 0x9B, C2 9B, a status request: glyphs where the bytes are"
vx_clear
vx_raw_start glyphs
vx_line 'run glyphs vellix glyphs.txt'
vx_wait_screen "$expected" "the screen of glyphs.txt"

vx_say "the terminal unchanged: title, clipboard, screen"
vx_untouched "$title" buffers
[ "$(vx_row 0)" = "before the clear" ] || vx_fail "the file cleared the screen"
vx_keys q
vx_expect_status glyphs 0
vx_expect_restored glyphs
vx_raw_end glyphs
problems=$(raw_check "$VX_DIR/raw-glyphs")
[ -z "$problems" ] || vx_fail "the terminal received $problems"

# --- file names -------------------------------------------------------------

vx_say "a file name holding an OSC title: glyphs in the prompt and in the fatal report"
vx_clear
echo "one line" >"$VX_DIR/"$'t\033]0;pwned\a.txt'
vx_raw_start name
vx_line "run name vellix \$'t\\033]0;pwned\\a.txt' \$'m\\033]2;pwned\\a\\233.txt'"
vx_wait_screen "$(echo "one line"; printf -- '--t\u2190]0;pwned.txt [EOF]--\n')" \
    "the prompt of a file whose name holds an OSC title"
vx_keys n
vx_expect_status name 255
vx_expect_restored name
vx_wait_text "$(printf 'ABORT:- Could not open file m\u2190]2;pwned\u00a2.txt: No such file or directory.')"
vx_untouched "$title"
vx_raw_end name
problems=$(raw_check "$VX_DIR/raw-name")
[ -z "$problems" ] || vx_fail "the terminal received $problems"

# --- typed keys ---------------------------------------------------------------

vx_say "keys echoed on the prompt line: a UTF-8 character typed byte by byte shows whole, a control key as its glyph"
vx_clear
echo "un café" >"$VX_DIR/café.txt"
echo "one line" >"$VX_DIR/one.txt"
vx_line 'run typed vellix one.txt'
vx_wait_row 1 "--one.txt [EOF]--"
vx_keys f
vx_wait_row 1 "New file:"
vx_keys C-a C-b
vx_wait_row 1 "$(printf 'New file:  \u263a\u263b')"
vx_keys C-g
vx_wait_row 1 "New file:  Aborted."
vx_keys f
vx_type "café"
vx_wait_row 1 "New file:  café"
vx_type ".txt"
vx_keys Enter
vx_wait_screen "$(echo "one line"; echo "un café"; echo "--café.txt [EOF]--")" "café.txt, opened by its typed name"
vx_keys q
vx_expect_status typed 0
vx_expect_restored typed

echo "PASS: escape sequences and control bytes show as glyphs and change nothing"
