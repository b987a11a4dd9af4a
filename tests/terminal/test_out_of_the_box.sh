#!/usr/bin/env bash
# The shell and editor keys with nothing of the pager's own set: no COMSPEC,
# EDITOR or VISUAL, only what a POSIX login gives (SHELL). ! runs the
# command through SHELL, e runs VISUAL, each comes back to the pager, and the
# terminal is as it was after q.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init out_of_the_box "${1:-}"

seq -f 'line %g of a' 1 30 >"$VX_DIR/a.txt"
printf 'first of the note\nlast of the note\n' >"$VX_DIR/note.txt"

# A SHELL that says it was the one started, then is /bin/sh.
cat >"$VX_DIR/logged-sh" <<EOF
#!/bin/sh
echo "started with \$*" >>"$VX_DIR/shell.log"
exec /bin/sh "\$@"
EOF
chmod +x "$VX_DIR/logged-sh"
echo "not a program" >"$VX_DIR/not-a-program"

unset_all="env -u COMSPEC -u EDITOR -u VISUAL"
chunk_1_24=$(vx_lines 1 24 'line %g of a'; echo "--a.txt--")

# raw_again: a single key acts at once, unechoed: the pager's raw mode.
raw_again() {
    vx_keys v
    vx_wait_cursor_row "Vellix v$VX_VERSION"
}

vx_say "COMSPEC, EDITOR and VISUAL unset, SHELL=/bin/sh: ! echo hi shows hi and comes back"
vx_line "$unset_all SHELL=/bin/sh run sh vellix a.txt"
vx_wait_screen "$chunk_1_24" "the first screen of a.txt"
vx_keys '!'
vx_wait_row 24 "!"
vx_type "echo hi"
vx_keys Enter
vx_wait_screen "$(vx_lines 6 24 'line %g of a'; printf '%s\n' '!echo hihi' '' '' 'Returning to vellix...' '' '--a.txt--')" \
    "the screen after ! echo hi"
raw_again
vx_keys Space
vx_wait_screen "$chunk_1_24" "the last chunk again after the command"
vx_keys q
vx_expect_status sh 0
vx_expect_restored sh

vx_say "e with VISUAL=/bin/cat: the file is shown, and the pager comes back"
vx_clear
vx_line "$unset_all SHELL=/bin/sh VISUAL=/bin/cat run cat vellix note.txt"
vx_wait_screen "$(printf '%s\n' 'first of the note' 'last of the note' '--note.txt [EOF]--')" "note.txt"
vx_keys e
vx_wait_screen "$(printf '%s\n' 'first of the note' 'last of the note' '--note.txt [EOF]--first of the note' \
    'last of the note' '' '' 'Returning to vellix...' '' '--note.txt [EOF]--')" "the screen after e"
raw_again
vx_keys q
vx_expect_status cat 0
vx_expect_restored cat

vx_say "the terminal is sane after q: echo and line editing on, a typed line runs"
grep -Eq '(^| )echo( |$)' "$VX_DIR/cat.after-all" && grep -Eq '(^| )icanon( |$)' "$VX_DIR/cat.after-all" ||
    vx_fail "echo or icanon off after q: $(cat "$VX_DIR/cat.after-all")"
vx_clear
vx_line 'echo "sane-$((6 * 7))"'
vx_wait_text "sane-42"

vx_say "the interpreter is the one SHELL names; a SHELL that is not a program gives /bin/sh"
vx_clear
vx_line "$unset_all SHELL=\$PWD/logged-sh run logged vellix note.txt"
vx_wait_row 2 "--note.txt [EOF]--"
vx_keys '!'
vx_line "echo through-shell"
vx_wait_text "Returning to vellix..."
vx_wait_cursor_row "--note.txt [EOF]--"
vx_keys q
vx_expect_status logged 0
[ "$(cat "$VX_DIR/shell.log" 2>/dev/null)" = "started with -c echo through-shell" ] ||
    vx_fail "SHELL was not started with -c and the line: $(cat "$VX_DIR/shell.log" 2>/dev/null)"
vx_clear
vx_line "$unset_all SHELL=\$PWD/not-a-program run fallback vellix note.txt"
vx_wait_row 2 "--note.txt [EOF]--"
vx_keys '!'
vx_line 'echo "fallback-$((6 * 7))"'
vx_wait_text "fallback-42"
vx_wait_cursor_row "--note.txt [EOF]--"
vx_joined_has "Push not successful" && vx_fail "the push failed with SHELL not a program"
vx_keys q
vx_expect_status fallback 0
vx_expect_restored fallback

echo "PASS: ! and e work with nothing of the pager's own set"
