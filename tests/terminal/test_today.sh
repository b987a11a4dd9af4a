#!/usr/bin/env bash
# The files people page today, in the pane's UTF-8 locale: the pager's count
# is the terminal's cursor. Japanese lines fold at a character, never in one;
# French lines of exactly 79 characters take one row each; an old PC frame
# keeps its corners; git's colours reach the screen and never the prompt; a
# manual page folds as man laid it out, with its bold and underline. With
# LC_ALL=C the same files show the PC's own view.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

for tool in git man perl; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/deps test installs it)" >&2; exit 1; }
done
man -w ls >/dev/null 2>&1 || { echo "FAIL: the manual page ls(1) is missing (scripts/deps test installs it)" >&2; exit 1; }

vx_init today "${1:-}"

# rep COUNT TEXT: TEXT COUNT times.
rep() {
    local i out=
    for ((i = 0; i < $1; i++)); do out+=$2; done
    printf '%s' "$out"
}

# The screen with its attributes, as escape sequences (tmux's own spelling).
coloured_screen() {
    vx_tmux capture-pane -p -e -t "$VX_PANE"
}
coloured_row() {
    coloured_screen | sed -n "$(($1 + 1))p"
}

# --- Japanese ------------------------------------------------------------------

# Each line 49 wide characters: 39 of them (78 columns) on a row, the 40th
# would reach the 80th column, so the other 10 go on the next row.
ja_line() { printf '%s%s\n' "$(rep 39 日)" "$(rep 10 本)"; }
for ((i = 0; i < 15; i++)); do ja_line; done >"$VX_DIR/ja.txt"

vx_say "a Japanese text: 39 wide characters a row, the rest of each line whole on the next"
vx_line 'run ja vellix ja.txt'
vx_wait_screen "$(for ((i = 0; i < 12; i++)); do rep 39 日; echo; rep 10 本; echo; done; echo "--ja.txt--")" \
    "the first screen of the Japanese text"
vx_keys Space
vx_wait_screen "$(for ((i = 0; i < 3; i++)); do rep 39 日; echo; rep 10 本; echo; done; echo "--ja.txt [EOF]--")" \
    "the rest of the Japanese text"
vx_keys Space
vx_expect_status ja 0
vx_expect_restored ja

# --- French --------------------------------------------------------------------------

# 30 lines of exactly 79 characters, 17 of them accented letters.
fr_line() { printf '%s%s%s\n' "$1" "$(rep 8 'déjà vu, ')" "naïvet"; }
letters=ABCDEFGHIJKLMNOPQRSTUVWXYZabcd
for ((i = 0; i < 30; i++)); do fr_line "${letters:$i:1}"; done >"$VX_DIR/fr.txt"
[ "$(head -n 1 "$VX_DIR/fr.txt" | perl -CSD -ne 'chomp; print length')" = 79 ] ||
    vx_fail "the French fixture's lines are not 79 characters long"

vx_say "French lines of exactly 79 characters: one row each, 24 a screen"
vx_clear
vx_line 'run fr vellix fr.txt'
vx_wait_screen "$(head -n 24 "$VX_DIR/fr.txt"; echo "--fr.txt--")" "the first screen of the French text"
vx_keys Space
vx_wait_screen "$(tail -n 6 "$VX_DIR/fr.txt"; echo "--fr.txt [EOF]--")" "the rest of the French text"
vx_keys q
vx_expect_status fr 0
vx_expect_restored fr

# --- a PC document ----------------------------------------------------------------

# A frame of 79 columns in code page 437: its right-hand corners (C4 BF,
# CD BB, CD BC, C4 D9) are pairs that are well-formed UTF-8 as well.
{
    printf '\xc9%s\xbb\r\n' "$(rep 77 $'\xcd')"
    printf '\xba Men\x81 principal%s\xba\r\n' "$(rep 62 ' ')"
    printf '\xc8%s\xbc\r\n' "$(rep 77 $'\xcd')"
    printf '\xda%s\xbf\r\n' "$(rep 77 $'\xc4')"
    printf '\xb3 \xb0\xb1\xb2\xdb \xe0\xe1 \x82t\x82 %s\xb3\r\n' "$(rep 64 ' ')"
    printf '\xc0%s\xd9\r\n' "$(rep 77 $'\xc4')"
} >"$VX_DIR/frame.txt"
frame_expected=$(
    printf '╔%s╗\n' "$(rep 77 ═)"
    printf '║ Menü principal%s║\n' "$(rep 62 ' ')"
    printf '╚%s╝\n' "$(rep 77 ═)"
    printf '┌%s┐\n' "$(rep 77 ─)"
    printf '│ ░▒▓█ αß été %s│\n' "$(rep 64 ' ')"
    printf '└%s┘\n' "$(rep 77 ─)"
    echo "--frame.txt [EOF]--"
)

vx_say "a code page 437 frame of 79 columns: its corners, one row a line"
vx_clear
vx_line 'run frame vellix frame.txt'
vx_wait_screen "$frame_expected" "the screen of the PC frame"
vx_keys q
vx_expect_status frame 0
vx_expect_restored frame

vx_say "LC_ALL=C: the PC's own view, the same frame"
vx_clear
vx_line 'LC_ALL=C run frame_c vellix frame.txt'
vx_wait_screen "$frame_expected" "the PC frame in the C locale"
vx_keys q
vx_expect_status frame_c 0

vx_say "LC_ALL=C: UTF-8 text a byte a column, as the PC showed it; a colour sequence as glyphs"
printf 'caf\xc3\xa9 \xe6\x97\xa5\n\033[1mbold\033[m\n' >"$VX_DIR/utf8.txt"
vx_clear
vx_line 'LC_ALL=C run utf8_c vellix utf8.txt'
vx_wait_screen "$(printf 'caf├⌐ µùÑ\n←[1mbold←[m\n--utf8.txt [EOF]--')" "UTF-8 text in the C locale"
vx_keys q
vx_expect_status utf8_c 0

# --- colours ------------------------------------------------------------------------

repo=$VX_DIR/repo
here=(env -i HOME="$VX_DIR" PATH="$PATH" LANG=C.UTF-8 GIT_CONFIG_NOSYSTEM=1)
here_git() { "${here[@]}" git -C "$repo" "$@"; }
mkdir "$repo"
here_git init -q -b main
here_git config user.name "A Tester"
here_git config user.email tester@example.org
for n in 1 2 3 4 5 6 7 8; do
    echo "change $n" >>"$repo/notes.txt"
    here_git add notes.txt
    "${here[@]}" GIT_AUTHOR_DATE="2026-01-0${n}T10:00:00Z" GIT_COMMITTER_DATE="2026-01-0${n}T10:00:00Z" \
        git -C "$repo" commit -q -m "Change number $n"
done
here_git --no-pager log --color=never >"$VX_DIR/log.txt"
here_git --no-pager log --color=always >"$VX_DIR/log.colour"
LC_ALL=C grep -q $'\e\\[33m' "$VX_DIR/log.colour" || vx_fail "git wrote no colour: the checks below would see nothing"

vx_say "git log --color=always | vellix: the text in its place, the commit lines in colour"
vx_clear
vx_line 'git -C repo log --color=always | run log vellix'
vx_wait_screen "$(head -n 24 "$VX_DIR/log.txt"; echo "--stdin--")" "the first screen of the coloured log"
case $(coloured_row 0) in
    *$'\e[33m'commit*) ;;
    *) vx_fail "the first commit line is not yellow: $(coloured_row 0 | cat -v)" ;;
esac
coloured_row 24 | LC_ALL=C grep -q $'\e' && vx_fail "the prompt row has attributes: $(coloured_row 24 | cat -v)"
vx_keys Space
vx_wait_screen "$(sed -n '25,$p' "$VX_DIR/log.txt"; echo "--stdin [EOF]--")" "the rest of the coloured log"
coloured_screen | LC_ALL=C grep -q $'\e\\[33mcommit' || vx_fail "the second screen has no yellow commit line"
coloured_screen | tail -n 1 | LC_ALL=C grep -q $'\e' && vx_fail "the prompt row has attributes after the second screen"
vx_keys q
vx_expect_status log 0
vx_expect_restored log
vx_line 'echo "after:$?"'
vx_wait_text "after:0"
coloured_screen | grep -F 'after:0' | LC_ALL=C grep -q $'\e' && vx_fail "the shell took on a colour of the document"

vx_say "a colour that crosses a screen: set again at the start of the next one"
{
    printf '\033[32m'
    for ((i = 1; i <= 30; i++)); do echo "green $i"; done
    printf '\033[m'
} >"$VX_DIR/green.txt"
vx_clear
vx_line 'run green vellix green.txt'
vx_wait_row 23 "green 24"
coloured_row 0 | LC_ALL=C grep -q $'\e\\[32mgreen 1' || vx_fail "the first row is not green: $(coloured_row 0 | cat -v)"
vx_keys Space
vx_wait_row 0 "green 25"
coloured_row 0 | LC_ALL=C grep -q $'\e\\[32mgreen 25' || vx_fail "the next screen lost the colour: $(coloured_row 0 | cat -v)"
coloured_screen | tail -n 1 | LC_ALL=C grep -q $'\e' && vx_fail "the prompt row has attributes"
vx_keys q
vx_expect_status green 0

# --- a manual page ------------------------------------------------------------------

# The page as man hands it to a pager in this terminal, and the text a
# reader sees: each overstruck character once.
printf '#!/bin/sh\nexec cat >"$HOME/man.raw"\n' >"$VX_DIR/keep"
chmod +x "$VX_DIR/keep"
vx_clear
vx_line 'MANPAGER=keep run raw man ls'
vx_expect_status raw 0
LC_ALL=C grep -q $'\b' "$VX_DIR/man.raw" || vx_fail "man gave no overstrike: the checks below would see nothing"
perl -CSD -pe 's/.\x08//g' <"$VX_DIR/man.raw" >"$VX_DIR/man.txt"
[ "$(perl -CSD -ne 'chomp; $m = length if length > $m; END { print $m + 0 }' "$VX_DIR/man.txt")" -le 79 ] ||
    vx_fail "man laid the page out wider than 79 columns: the check below would fold it"

vx_say "MANPAGER=vellix man ls: each row a line of the page, bold and underline as such"
vx_clear
vx_line 'MANPAGER=vellix run man man ls'
vx_wait_screen "$(head -n 24 "$VX_DIR/man.txt"; echo "--stdin--")" "the first screen of man ls"
coloured_screen | LC_ALL=C grep -q $'\e\\[1mNAME' || vx_fail "NAME is not bold: $(coloured_screen | sed -n 3p | cat -v)"
coloured_screen | LC_ALL=C grep -q $'\e\\[4mFILE' || vx_fail "FILE is not underlined"
coloured_row 24 | LC_ALL=C grep -q $'\e' && vx_fail "the prompt row has attributes"
vx_keys Space
vx_wait_screen "$(sed -n 25,48p "$VX_DIR/man.txt"; echo "--stdin--")" "the second screen of man ls"
vx_keys q
vx_expect_status man 0
vx_expect_restored man

echo "PASS: today's files in a UTF-8 terminal, and the PC's own view in the C locale"
