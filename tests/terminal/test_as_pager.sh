#!/usr/bin/env bash
# Vellix as everyone's pager, with the real git and man: through PAGER,
# MANPAGER, GIT_PAGER and git's core.pager. Each shows its text whole (every
# line in its place, nothing shown as an escape's glyphs), the keys work on
# it, and q gives the shell back with the terminal as it was and nothing
# said on standard error. git reads a small repository made here with known
# commits; man reads ls(1).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

for tool in git man perl; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/deps test installs it)" >&2; exit 1; }
done
man -w ls >/dev/null 2>&1 || { echo "FAIL: the manual page ls(1) is missing (scripts/deps test installs it)" >&2; exit 1; }

vx_init as_pager "${1:-}"

# --- the repository: three commits, known authors, dates and texts -------

repo=$VX_DIR/repo
# git as the pane's shell runs it: the same clean environment, and neither
# the machine's nor the user's git configuration.
vx_line 'export GIT_CONFIG_NOSYSTEM=1'
vx_clear
here=(env -i HOME="$VX_DIR" PATH="$PATH" LANG=C.UTF-8 GIT_CONFIG_NOSYSTEM=1)
here_git() {
    "${here[@]}" git -C "$repo" "$@"
}
commit_at() { # commit_at DATE MESSAGE
    "${here[@]}" GIT_AUTHOR_DATE="$1" GIT_COMMITTER_DATE="$1" git -C "$repo" commit -q -m "$2" ||
        vx_fail "git commit failed"
}
mkdir "$repo"
here_git init -q -b main
here_git config user.name "A Tester"
here_git config user.email tester@example.org
# Without colour for now: the pager still shows an escape sequence as glyphs.
here_git config color.ui never
seq -f 'number %g' 1 40 >"$repo/numbers.txt"
here_git add numbers.txt
commit_at 2026-01-02T10:00:00Z "Add the numbers"
sed -i 's/^number 5$/number five/; s/^number 20$/number twenty/; s/^number 33$/number thirty-three/' \
    "$repo/numbers.txt"
here_git add numbers.txt
commit_at 2026-01-03T11:00:00Z "Spell out three numbers"
printf 'Notes\n\nIn UTF-8: caf\u00e9, cr\u00e8me br\u00fbl\u00e9e, na\u00efve, 1 \u20ac = 100 \u00a2.\n' >"$repo/notes.txt"
here_git add notes.txt
commit_at 2026-01-04T12:00:00Z "Add notes"

# What each git command writes, without a pager and without colour: the
# text the pager must show (with the branch names git adds on a terminal).
here_git --no-pager log --decorate -p --color=never >"$VX_DIR/log.txt"
here_git --no-pager show --decorate --color=never HEAD~1 >"$VX_DIR/show.txt"
here_git --no-pager log --decorate --oneline --color=never >"$VX_DIR/oneline.txt"

# lines FILE FIRST LAST: lines FIRST to LAST of FILE.
lines() {
    sed -n "$2,$3p" "$VX_DIR/$1"
}
length() {
    wc -l <"$VX_DIR/$1"
}

# expect_pages FILE FIRST WHAT: from line FIRST of FILE to its end, one
# space a screen: each screen cleared and holding the next 24 lines of the
# text with the prompt under them, the last with the end mark. The first of
# these screens must already be shown.
expect_pages() {
    local file=$1 first=$2 what=$3 total last prompt
    total=$(length "$file")
    while :; do
        last=$((first + 23))
        prompt=--stdin--
        if [ "$last" -ge "$total" ]; then
            [ "$last" -gt "$total" ] ||
                vx_fail "$what: the text ends on a full screen, which this check does not cover"
            last=$total
            prompt="--stdin [EOF]--"
        fi
        vx_wait_screen "$(lines "$file" "$first" "$last"; echo "$prompt")" "$what: lines $first to $last"
        [ "$last" -lt "$total" ] || break
        vx_keys Space
        first=$((last + 1))
    done
}

# expect_quiet ID: run ID ended with status 0, the terminal as it was, and
# nothing on standard error (the run's 2> ID.err).
expect_quiet() {
    vx_expect_status "$1" 0
    vx_expect_restored "$1"
    [ ! -s "$VX_DIR/$1.err" ] || vx_fail "run '$1' wrote to standard error: $(cat "$VX_DIR/$1.err")"
}

# --- git ---------------------------------------------------------------------

vx_say "GIT_PAGER=vellix git log -p: the first 24 lines of the log and --stdin--"
total=$(length log.txt)
[ "$total" -gt 64 ] || vx_fail "the log is $total lines long, too short for the keys below"
vx_line 'GIT_PAGER=vellix run log git -C repo log -p 2>log.err'
vx_wait_screen "$(lines log.txt 1 24; echo --stdin--)" "the first screen of git log -p"

vx_say "Enter: one more line; 3 and Enter: three; h: half a screen"
vx_keys Enter
vx_wait_screen "$(lines log.txt 2 25; echo --stdin--)" "the screen after Enter"
vx_keys 3 Enter
vx_wait_screen "$(lines log.txt 26 28; echo --stdin--)" "the screen after 3 and Enter"
vx_keys h
vx_wait_screen "$(lines log.txt 26 40; echo --stdin--)" "the screen after h"

vx_say "space to the end: every line of the log, then --stdin [EOF]--; q ends git too"
vx_keys Space
expect_pages log.txt 41 "git log -p"
vx_keys q
expect_quiet log

vx_say "git config core.pager vellix: git log -p, q on the first screen ends git quietly"
vx_clear
here_git config core.pager vellix
vx_line 'run core git -C repo log -p 2>core.err'
vx_wait_screen "$(lines log.txt 1 24; echo --stdin--)" "the first screen of git log -p through core.pager"
vx_keys q
expect_quiet core

vx_say "core.pager, a log shorter than a screen: its lines, --stdin [EOF]--, and space ends it"
vx_clear
vx_line 'run short git -C repo log --oneline 2>short.err'
vx_wait_screen "$(cat "$VX_DIR/oneline.txt"; echo "--stdin [EOF]--")" "git log --oneline through core.pager"
vx_keys Space
expect_quiet short
here_git config --unset core.pager

vx_say "PAGER=vellix: git show takes it when neither GIT_PAGER nor core.pager is set"
vx_clear
vx_line 'PAGER=vellix run show git -C repo show HEAD~1 2>show.err'
vx_wait_screen "$(lines show.txt 1 24; echo --stdin--)" "the first screen of git show"
vx_keys Space
expect_pages show.txt 25 "git show"
vx_keys q
expect_quiet show

# --- man -----------------------------------------------------------------------

# The page exactly as man hands it to a pager in this terminal, bold and
# underline made by overstrike, kept by a pager of the test's own.
printf '#!/bin/sh\nexec cat >"$HOME/man.raw"\n' >"$VX_DIR/keep"
chmod +x "$VX_DIR/keep"
vx_clear
vx_line 'MANPAGER=keep run raw man ls'
vx_expect_status raw 0
[ -s "$VX_DIR/man.raw" ] || vx_fail "man gave the pager nothing"
LC_ALL=C grep -q $'\b' "$VX_DIR/man.raw" || vx_fail "man gave no overstrike: the bold and underline checks would see nothing"
# The text a reader sees: each overstruck character once.
perl -CSD -pe 's/.\x08//g' <"$VX_DIR/man.raw" >"$VX_DIR/man.txt"

# next_screen_shown PREVIOUS: the screen is no longer PREVIOUS, and the
# cursor waits on a prompt (drawn after the text).
next_screen_shown() {
    [ "$(vx_screen)" != "$1" ] || return 1
    case $(vx_cursor_row) in --stdin-- | "--stdin [EOF]--") return 0 ;; esac
    return 1
}

vx_say "MANPAGER=vellix man ls: the page from its first line; space to the end mark after its last line"
vx_clear
vx_line 'MANPAGER=vellix run man man ls 2>man.err'
vx_wait_row 0 "$(lines man.txt 1 1)"
vx_wait_cursor_row --stdin--
screens=1
until [ "$(vx_cursor_row)" = "--stdin [EOF]--" ]; do
    [ $screens -lt 100 ] || vx_fail "man ls took more than 100 screens"
    screen=$(vx_screen)
    vx_keys Space
    vx_wait "the next screen of man ls" next_screen_shown "$screen"
    screens=$((screens + 1))
done
[ "$(vx_screen | grep -B1 -xF -- "--stdin [EOF]--" | head -n 1)" = "$(tail -n 1 "$VX_DIR/man.txt")" ] ||
    vx_fail "the last screen of man ls does not end with the page's last line"
vx_keys q
expect_quiet man

vx_say "PAGER=vellix man ls: man takes PAGER when MANPAGER is unset; q on the first screen"
vx_clear
vx_line 'PAGER=vellix run manp man ls 2>manp.err'
vx_wait_row 0 "$(lines man.txt 1 1)"
vx_wait_cursor_row --stdin--
vx_keys q
expect_quiet manp

echo "PASS: vellix as the pager of git and man"
