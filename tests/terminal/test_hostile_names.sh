#!/usr/bin/env bash
# File names no one types on purpose: blanks, quotes, a newline, ESC and
# escape sequences, bytes 128-255, a leading '-' or '+', the empty name, a
# name of 5,000 characters, and 31 of them at once. The prompt and the fatal
# report show such a name as it is, with glyphs for what would drive the
# terminal; the editor gets it as one argument that is a file; the list is
# refused whole when it is too long.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init hostile_names "${1:-}"

# A title of our own, which a sequence in a name would change.
title=vx-names
vx_tmux select-pane -t "$VX_PANE" -T "$title"

# The editor records how many arguments it got and each of them, every one
# ended by a NUL byte, so that a newline in a name stays visible.
cat >"$VX_DIR/recorder" <<EOF
#!/bin/sh
{ printf '%s\\0' "\$#"; printf '%s\\0' "\$@"; } >>"$VX_DIR/editor.log"
EOF
chmod +x "$VX_DIR/recorder"

# Each name, the way the prompt shows it, and the argument the editor gets.
names=('a b' "it's" 'say "hi"' $'new\nline' $'esc\e[2J\e[Hx' $'\e]2;pwned\a' $'hi\xe9\xff\x9b'
    $'caf\xc3\xa9' '-x' '+5' '-' '--help')
shown=('a b' "it's" 'say "hi"' $'new\nline' $'esc\u2190[2J\u2190[Hx' $'\u2190]2;pwned' $'hi\u0398\u00a0\u00a2'
    $'caf\u00e9' '-x' '+5' '-' '--help')
arguments=('a b' "it's" 'say "hi"' $'new\nline' $'esc\e[2J\e[Hx' $'\e]2;pwned\a' $'hi\xe9\xff\x9b'
    $'caf\xc3\xa9' './-x' './+5' './-' './--help')

quoted=""
for ((i = 0; i < ${#names[@]}; i++)); do
    echo "document $i" >"$VX_DIR/${names[i]}"
    quoted+=" $(printf '%q' "${names[i]}")"
done

vx_say "odd names paged one after the other: each shown whole in its prompt, glyphs for ESC and bytes that are not UTF-8"
vx_clear
vx_raw_start names
vx_line "COMSPEC=/bin/sh EDITOR=recorder run names vellix$quoted"
for ((i = 0; i < ${#names[@]}; i++)); do
    vx_wait_screen "$(echo "document $i"; echo "--${shown[i]} [EOF]--")" "the prompt of name $i"
    vx_say "  e on name $i: the editor gets it as one argument"
    vx_keys e
    vx_wait_text "Returning to vellix..."
    prompt="--${shown[i]} [EOF]--"
    vx_wait_cursor_row "${prompt##*$'\n'}"
    vx_keys n
done
vx_expect_status names 0
vx_expect_restored names
vx_raw_check names
vx_untouched "$title"
printf '1\0%s\0' "${arguments[@]}" >"$VX_DIR/editor.expected"
cmp -s "$VX_DIR/editor.expected" "$VX_DIR/editor.log" ||
    vx_fail "the editor got other arguments: $(od -c "$VX_DIR/editor.log" | head -20)"

vx_say "a missing name full of escape sequences: the fatal report shows their glyphs, the screen is not cleared"
vx_clear
vx_raw_start fatal
vx_line "run fatal vellix \$'m\\e[2J\\e[H\\e[7m\\e]0;pwned\\a\\x9b\\xff.txt'"
vx_expect_status fatal 255
vx_expect_restored fatal
vx_wait_joined $'ABORT:- Could not open file m\u2190[2J\u2190[H\u2190[7m\u2190]0;pwned\u00a2\u00a0.txt: No such file or directory.'
[[ "$(vx_row 0)" == 'vx$ run fatal vellix '* ]] || vx_fail "the screen was cleared or moved by the name"
vx_raw_check fatal
vx_untouched "$title"

vx_say "the empty name: the fatal report with nothing between 'file' and the cause"
vx_clear
vx_line "run empty vellix ''"
vx_expect_status empty 255
vx_expect_restored empty
vx_wait_text "ABORT:- Could not open file : No such file or directory."

# Names too long to type are read from a file by the pane's shell. A
# screen cannot hold them: the checks of the joined rows read the whole
# history.
long=$(printf 'n%.0s' {1..5000})
printf '%s' "$long" >"$VX_DIR/long.name"
vx_say "a name of 5,000 characters, which the system cannot open: the fatal report holds it whole"
vx_clear
vx_line 'run long vellix "$(cat long.name)"'
vx_expect_status long 255
vx_expect_restored long
vx_wait_joined "ABORT:- Could not open file $long: File name too long." history

# The longest names the system opens are paths of up to 4,095 bytes.
path=$(printf './%.0s' {1..1995})one.txt
echo "the one line" >"$VX_DIR/one.txt"
vx_say "a path of ${#path} characters that opens: the prompt shows its end on one row; e is refused, the line too long"
vx_clear
printf '%s' "$path" >"$VX_DIR/path.name"
vx_line 'COMSPEC=/bin/sh EDITOR=recorder run path vellix "$(cat path.name)"'
text="$path [EOF]"
prompt="--...${text: -72}--"
vx_wait_row 1 "$prompt"
: >"$VX_DIR/editor.log"
vx_keys e
vx_wait_row 1 "Push not successful, DOS error code = -1"
vx_wait_cursor_row "$prompt"
[ ! -s "$VX_DIR/editor.log" ] || vx_fail "the editor ran on a line longer than a command tail"
vx_keys q
vx_expect_status path 0
vx_expect_restored path

vx_say "31 odd names, none of them there: TOO MANY ARGS before anything, status 130"
vx_clear
many="$quoted \"\$(cat long.name)\" ''"
for i in $(seq 1 17); do
    many+=" missing$i"
done
vx_line "run many vellix $many"
vx_expect_status many 130
vx_expect_restored many
vx_wait_text "TOO MANY ARGS"
vx_joined_has "ABORT" history && vx_fail "a name was opened before the list was refused"
vx_untouched "$title"

echo "PASS: odd names in the prompt, the fatal report and the editor's line"
