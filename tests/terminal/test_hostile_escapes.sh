#!/usr/bin/env bash
# The shell and editor keys against a changing world: a document that
# shrinks or is deleted while it is paged (then ? and !), and EDITOR and
# COMSPEC values that are empty, very long, or name no program at all. The
# answer is the push's message on the prompt line, the fatal report when
# the document is gone, or the command run as it should be; the terminal is
# put back every time.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init hostile_escapes "${1:-}"

# has_row TEXT: some row of the screen reads exactly TEXT.
has_row() { vx_screen | grep -qxF -- "$1"; }

lines_of_s() { vx_lines "$1" "$2" 'line %g of s'; }
write_s() { lines_of_s 1 "$1" >"$VX_DIR/s.txt"; }

# start ID ENVIRONMENT: a pager on s.txt (100 lines) at lines 25-48.
start() {
    write_s 100
    vx_clear
    vx_line "$2 run $1 vellix s.txt"
    vx_wait_screen "$(lines_of_s 1 24; echo "--s.txt--")" "the first screen of s.txt"
    vx_keys Space
    vx_wait_screen "$(lines_of_s 25 48; echo "--s.txt--")" "lines 25-48 of s.txt"
}

# push COMMAND: ! with the command, until the pager is back at its prompt.
push() {
    vx_keys '!'
    vx_line "$1"
    vx_wait_text "Returning to vellix..."
    vx_wait_cursor_row "--s.txt--"
}

# --- the document changes under the pager ----------------------------------------

vx_say "shrunk to 10 lines while at lines 25-48: ? then space shows the chunk as read, or the end"
start shrink_help ""
write_s 10
vx_keys '?'
vx_wait_text "Vellix Help:"
vx_wait_cursor_row "--s.txt--"
vx_keys Space
# What the reader already holds of the file is the chunk the help erased;
# what the file holds there now is nothing. Either is the document's chunk.
as_read=$(lines_of_s 25 48; echo "--s.txt--")
vx_wait "the chunk after the help" eval '[ "$(vx_screen)" = "$as_read" ] || [ "$(vx_screen)" = "--s.txt [EOF]--" ]'
vx_keys q
vx_expect_status shrink_help 0
vx_expect_restored shrink_help

vx_say "shrunk to 10 lines while at lines 25-48: ! opens it again past its new end, space shows only the end mark"
start shrink COMSPEC=/bin/sh
write_s 10
push true
vx_keys Space
vx_wait_screen "--s.txt [EOF]--" "the shrunk file after the push: nothing at the offset of the chunk"
vx_keys Space
vx_expect_status shrink 0
vx_expect_restored shrink

vx_say "shrunk to 30 lines while at lines 25-48: ! then space shows what is left of the chunk"
start shrink30 COMSPEC=/bin/sh
write_s 30
push true
vx_keys Space
vx_wait_screen "$(lines_of_s 25 30; echo "--s.txt [EOF]--")" "the rest of the chunk after the push"
vx_keys q
vx_expect_status shrink30 0
vx_expect_restored shrink30

vx_say "deleted while at lines 25-48: ? then space shows the chunk again (the open file keeps it)"
start deleted COMSPEC=/bin/sh
rm "$VX_DIR/s.txt"
vx_keys '?'
vx_wait_text "Vellix Help:"
vx_wait_cursor_row "--s.txt--"
vx_keys Space
vx_wait_screen "$(lines_of_s 25 48; echo "--s.txt--")" "the chunk again after the help"

vx_say "  then ! cannot open it again: the fatal report, status 255, the terminal put back"
vx_keys '!'
vx_line true
vx_expect_status deleted 255
vx_expect_restored deleted
vx_wait_text "ABORT:- Unable to reopen file after push to DOS: No such file or directory."

# --- COMSPEC -------------------------------------------------------------------------

mkdir "$VX_DIR/folder"
echo "not a program" >"$VX_DIR/plain.txt"
printf 'echo a script with no interpreter line\n' >"$VX_DIR/no-interpreter"
chmod +x "$VX_DIR/no-interpreter"
long_missing=$(printf '/%.0s' {1..5000})bin/sh
long_working=$(printf '/.%.0s' {1..1000})/bin/sh

# refused ID WHAT COMSPEC CODE: ! echo hi gives the message with CODE right
# after the command, the file is open again at the chunk, and q ends with 0.
refused() {
    vx_say "COMSPEC $2: Push not successful, DOS error code = $4"
    printf '%s' "$3" >"$VX_DIR/comspec.value"
    start "$1" 'COMSPEC="$(cat comspec.value)"'
    push "echo hi"
    has_row "!echo hiPush not successful, DOS error code = $4" ||
        vx_fail "the message is not on the line of the command"
    vx_keys Space
    vx_wait_screen "$(lines_of_s 25 48; echo "--s.txt--")" "the chunk again after the failed push"
    vx_keys q
    vx_expect_status "$1" 0
    vx_expect_restored "$1"
}

refused comspec_missing "naming no file" /nonexistent 2
refused comspec_folder "naming a directory" "$VX_DIR/folder" 5
refused comspec_plain "naming a file that is not a program" "$VX_DIR/plain.txt" 5
refused comspec_script "naming a script with no #! line" "$VX_DIR/no-interpreter" 11

vx_say "COMSPEC of ${#long_missing} characters: a message with an error code, the file open again"
printf '%s' "$long_missing" >"$VX_DIR/comspec.value"
start comspec_long 'COMSPEC="$(cat comspec.value)"'
push "echo hi"
vx_screen | grep -qx '!echo hiPush not successful, DOS error code = [1-9][0-9]*' ||
    vx_fail "no message with an error code"
vx_keys q
vx_expect_status comspec_long 0
vx_expect_restored comspec_long

vx_say "COMSPEC empty: the system's interpreter runs the command"
printf '' >"$VX_DIR/comspec.value"
start comspec_empty 'COMSPEC="$(cat comspec.value)"'
push "echo hi"
has_row "!echo hihi" || vx_fail "the command's output does not follow the command"
vx_joined_has "Push not successful" && vx_fail "the push failed"
vx_keys q
vx_expect_status comspec_empty 0
vx_expect_restored comspec_empty

vx_say "COMSPEC of ${#long_working} characters naming /bin/sh: the command runs"
printf '%s' "$long_working" >"$VX_DIR/comspec.value"
start comspec_working 'COMSPEC="$(cat comspec.value)"'
push "echo hi"
has_row "!echo hihi" || vx_fail "the command's output does not follow the command"
vx_joined_has "Push not successful" && vx_fail "the push failed"
vx_keys q
vx_expect_status comspec_working 0
vx_expect_restored comspec_working

# --- EDITOR --------------------------------------------------------------------------

# A document that is also a program on the PATH: if its name became the
# command, it would leave a mark.
printf '#!/bin/sh\ntouch "%s/RAN"\n' "$VX_DIR" >"$VX_DIR/doc.sh"
chmod +x "$VX_DIR/doc.sh"
doc_screen=$(cat "$VX_DIR/doc.sh"; echo "--doc.sh [EOF]--")
cat >"$VX_DIR/recorder" <<EOF
#!/bin/sh
printf '%s\\n' "\$@" >>"$VX_DIR/editor.log"
EOF
chmod +x "$VX_DIR/recorder"

# edit ID EDITOR: e on doc.sh with that EDITOR, until the pager is back.
edit() {
    printf '%s' "$2" >"$VX_DIR/editor.value"
    : >"$VX_DIR/editor.log"
    vx_clear
    vx_line "COMSPEC=/bin/sh EDITOR=\"\$(cat editor.value)\" run $1 vellix doc.sh"
    vx_wait_screen "$doc_screen" "doc.sh"
    vx_keys e
    vx_wait_text "Returning to vellix..."
    vx_wait_cursor_row "--doc.sh [EOF]--"
}
quit() {
    vx_keys q
    vx_expect_status "$1" 0
    vx_expect_restored "$1"
    [ ! -e "$VX_DIR/RAN" ] || vx_fail "the document was run as a command"
}

vx_say "EDITOR empty: the system's editor on the PATH runs, not the document"
ln -s recorder "$VX_DIR/editor"
edit editor_empty ""
[ "$(cat "$VX_DIR/editor.log")" = doc.sh ] || vx_fail "the editor got: $(cat "$VX_DIR/editor.log")"
quit editor_empty
rm "$VX_DIR/editor"

vx_say "EDITOR naming no program: the shell says so, the pager goes on with no message of its own"
edit editor_missing /nonexistent/editor
vx_joined_screen | grep -qE '/nonexistent/editor: (command )?not found' || vx_fail "the shell did not try the editor"
vx_joined_has "Push not successful" && vx_fail "the start of the interpreter was reported as failed"
quit editor_missing

padding=$(printf '%108s' '')
vx_say "EDITOR of 116 characters (the line exactly 123): the editor runs on the document"
edit editor_116 "recorder$padding"
[ "$(cat "$VX_DIR/editor.log")" = doc.sh ] || vx_fail "the editor got: $(cat "$VX_DIR/editor.log")"
quit editor_116

vx_say "EDITOR of 117 characters (the line 124): Push not successful, DOS error code = -1"
edit editor_117 "recorder $padding"
has_row "--doc.sh [EOF]--Push not successful, DOS error code = -1" || vx_fail "no -1 after the prompt"
[ ! -s "$VX_DIR/editor.log" ] || vx_fail "the editor ran: $(cat "$VX_DIR/editor.log")"
quit editor_117

vx_say "EDITOR of 5,000 characters: Push not successful, DOS error code = -1"
edit editor_5000 "$(printf 'e%.0s' {1..5000})"
has_row "--doc.sh [EOF]--Push not successful, DOS error code = -1" || vx_fail "no -1 after the prompt"
quit editor_5000

echo "PASS: a changing document under ? and !, and odd EDITOR and COMSPEC values"
