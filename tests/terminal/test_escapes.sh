#!/usr/bin/env bash
# The shell and editor keys with a real command interpreter (COMSPEC=/bin/sh):
# the command gets the terminal in the mode the pager found, the pager gets
# its raw mode back afterwards, the last chunk is shown again with what the
# command changed, and a file name never becomes a command.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init escapes "${1:-}"

seq -f 'line %g of a' 1 100 >"$VX_DIR/a.txt"
seq -f 'line %g of b' 1 30 >"$VX_DIR/b.txt"

# Editors for e: both record their arguments; appender adds a line to the file.
cat >"$VX_DIR/recorder" <<EOF
#!/bin/sh
{
    echo "argc=\$#"
    for argument in "\$@"; do
        printf 'arg=%s\n' "\$argument"
    done
    echo "end"
} >>"$VX_DIR/editor.log"
EOF
cat >"$VX_DIR/appender" <<EOF
#!/bin/sh
printf 'arg=%s\n' "\$@" >>"$VX_DIR/appender.log"
for file; do :; done
echo "line 31 of b, added by the editor" >>"\$file"
EOF
chmod +x "$VX_DIR/recorder" "$VX_DIR/appender"
# The interactive shell of ! then Enter reads this: a prompt of its own.
echo "PS1='inner\$ '" >"$VX_DIR/inner.rc"

chunk_25_48=$(vx_lines 25 48 'line %g of a'; echo "--a.txt--")

# raw_again: a single key acts at once, unechoed: the terminal is in the
# pager's raw mode again. v puts the version on the prompt line.
raw_again() {
    vx_keys v
    vx_wait_cursor_row "Vellix v$VX_VERSION"
}

# show_chunk_again: space shows lines 25-48 again, after a clear.
show_chunk_again() {
    vx_keys Space
    vx_wait_screen "$chunk_25_48" "the last chunk, shown again after the command"
}

vx_say "the pager runs with COMSPEC=/bin/sh; space to lines 25-48"
vx_line "COMSPEC=/bin/sh ENV=./inner.rc run e vellix a.txt"
vx_wait_row 24 "--a.txt--"
pager_pid=$(vx_pid e)
vx_keys Space
vx_wait_screen "$chunk_25_48" "lines 25-48"

vx_say "! echo hi: the output after the prompt line, then 'Returning to vellix...' and the prompt"
vx_keys '!'
vx_wait_row 24 "!"
vx_type "echo hi"
vx_wait_row 24 "!echo hi"
vx_keys Enter
vx_wait_screen "$(vx_lines 30 48 'line %g of a'; printf '%s\n' '!echo hihi' '' '' 'Returning to vellix...' '' '--a.txt--')" \
    "the screen after ! echo hi"
raw_again
vx_say "space after the command: the last chunk again"
show_chunk_again

vx_say "the command gets the terminal in the mode the pager found"
vx_keys '!'
vx_line "stty -g >child.stty"
vx_wait_text "Returning to vellix..."
vx_wait_cursor_row "--a.txt--"
vx_expect_same_mode "$VX_DIR/child.stty" e "the terminal during ! stty -g"
raw_again
show_chunk_again

vx_say "! then Enter: an interactive shell, in the mode found, until exit"
vx_keys '!' Enter
vx_wait_cursor_row '!inner$'
vx_line 'stty -g >inner.stty; echo "inside-$((6 * 7))"'
vx_wait_text "inside-42"
vx_expect_same_mode "$VX_DIR/inner.stty" e "the terminal in the interactive shell"
vx_wait_cursor_row 'inner$'
vx_line exit
vx_wait_text "Returning to vellix..."
vx_wait_cursor_row "--a.txt--"
raw_again
show_chunk_again

vx_say "Ctrl-C while a command runs: the command ends, the pager goes on"
vx_keys '!'
vx_line "sleep 30"
vx_wait "the command to start" vx_has_children "$pager_pid"
vx_keys C-c
vx_wait_text "Returning to vellix..."
vx_wait_cursor_row "--a.txt--"
! vx_has_children "$pager_pid" || vx_fail "the command still runs after Ctrl-C"
vx_gone "$pager_pid" && vx_fail "the pager ended on Ctrl-C during the command"
raw_again
show_chunk_again

vx_say "a command that leaves the terminal in another mode: the pager's raw mode after it, the mode found at the end"
vx_keys '!'
vx_line "stty -icanon -echo -icrnl min 5"
vx_wait_text "Returning to vellix..."
vx_wait_cursor_row "--a.txt--"
raw_again
show_chunk_again

vx_say "q after all that: status 0, the terminal as it was"
vx_keys q
vx_expect_status e 0
vx_expect_restored e

vx_say "e with an editor that appends a line: space shows the chunk again, with the new line"
vx_clear
vx_line "COMSPEC=/bin/sh EDITOR=appender run edit vellix b.txt"
vx_wait_row 24 "--b.txt--"
vx_keys 6 Enter
vx_wait_screen "$(vx_lines 25 30 'line %g of b'; echo "--b.txt--")" "lines 25-30 of b.txt"
vx_keys e
vx_wait_screen "$(vx_lines 25 30 'line %g of b'; printf '%s\n' '--b.txt--' '' 'Returning to vellix...' '' '--b.txt--')" \
    "the screen after e"
raw_again
vx_keys Space
vx_wait_screen "$(vx_lines 25 30 'line %g of b'; printf '%s\n' '--b.txt--' '' 'Returning to vellix...' ''
    vx_lines 25 30 'line %g of b'; echo "line 31 of b, added by the editor"; echo "--b.txt [EOF]--")" \
    "the chunk again after e, with the line the editor added"
[ "$(cat "$VX_DIR/appender.log")" = "arg=b.txt" ] ||
    vx_fail "the editor was given: $(cat "$VX_DIR/appender.log")"
vx_keys q
vx_expect_status edit 0
vx_expect_restored edit

vx_say "e on files named 'a;touch PWNED', '\$(touch PWNED)' and '+x': no command run, the editor gets the file"
vx_clear
names=('a;touch PWNED' '$(touch PWNED)' '+x')
for name in "${names[@]}"; do
    echo "the file named $name" >"$VX_DIR/$name"
done
vx_line "COMSPEC=/bin/sh EDITOR='recorder --flag' run names vellix 'a;touch PWNED' '\$(touch PWNED)' +x"
for name in "${names[@]}"; do
    vx_wait_screen "$(echo "the file named $name"; echo "--$name [EOF]--")" "the file named $name"
    vx_keys e
    vx_wait_text "Returning to vellix..."
    vx_wait_cursor_row "--$name [EOF]--"
    vx_keys n
done
vx_expect_status names 0
vx_expect_restored names
pwned=$(find "$VX_DIR" -name PWNED)
[ -z "$pwned" ] || vx_fail "a file name ran a command: $pwned exists"

# Each record: argc=2, the editor's own argument, then one argument that
# names the file and cannot be read as an option.
records=$(grep -c '^end$' "$VX_DIR/editor.log" || true)
[ "$records" = 3 ] || vx_fail "the editor ran $records times, not 3: $(cat "$VX_DIR/editor.log")"
i=0
while IFS= read -r line; do
    case $line in
        argc=*) [ "$line" = "argc=2" ] || vx_fail "editor run $i: $line, not 2 arguments: $(cat "$VX_DIR/editor.log")" ;;
        "arg=--flag") ;;
        arg=*)
            argument=${line#arg=}
            case $argument in -* | +*) vx_fail "editor run $i was given '$argument', which reads as an option" ;; esac
            (cd "$VX_DIR" && [ "$argument" -ef "${names[$i]}" ]) ||
                vx_fail "editor run $i was given '$argument', not the file '${names[$i]}'"
            ;;
        end) i=$((i + 1)) ;;
    esac
done <"$VX_DIR/editor.log"

echo "PASS: the shell and editor keys in a real terminal"
