#!/usr/bin/env bash
# Started with standard input, output or error closed (`<&-`, `>&-`, `2>&-`):
# the descriptors the pager opens for itself must not take the place of a
# standard one. Its text then goes nowhere, its keys still come from the
# terminal, q and Ctrl-C still end it, and a report meant for standard error
# never reaches the terminal unfiltered.
#
# Each case runs on its own: one that fails is reported, its pager ended by
# its pid, and the next case still runs.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init hostile_streams "${1:-}"

# A title of our own, which a sequence in a name would change.
title=vx-streams
vx_tmux select-pane -t "$VX_PANE" -T "$title"

# 30,000 lines of 70 characters: 999 screens of it are more than a pipe holds.
perl -e 'printf "%069d\n", $_ for 1 .. 30000' >"$VX_DIR/big.txt"
# hostile-name.sh REDIRECTIONS: the pager on a missing name that holds a
# title sequence and reverse video, with the streams closed as asked.
cat >"$VX_DIR/hostile-name.sh" <<'EOF'
name=$(printf 'm\033]2;pwned\007\033[7mREVERSED')
eval "exec vellix \"\$name\" $1"
EOF

failed=()

# end_run ID: a pager of run ID that is still there is ended by its pid, so
# the next case finds the shell waiting.
end_run() {
    local pid
    vx_tmux pipe-pane -t "$VX_PANE"
    pid=$(cat "$VX_DIR/$1.pid" 2>/dev/null) || return 0
    if ! vx_gone "$pid" && [ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$VX_BIN")" ]; then
        echo "--- ending run '$1' (pid $pid), which did not end by itself" >&2
        kill -KILL "$pid"
    fi
    vx_status "$1" >/dev/null
    # Keys the pager left unread would start the shell's next line.
    vx_keys C-u
    vx_tmux select-pane -t "$VX_PANE" -T "$title"
}

# one_case ID FUNCTION: runs the case in a subshell of its own.
one_case() {
    if ! ("$2" "$1"); then
        failed+=("$1")
        end_run "$1"
    fi
}

stdout_closed() {
    vx_say "standard output closed: nothing is shown but the clears; space, then q ends with 0"
    vx_clear
    vx_line "run $1 sh -c 'exec vellix big.txt >&-'"
    vx_keys Space q
    vx_expect_status "$1" 0
    vx_expect_restored "$1"
}

stdin_closed() {
    vx_say "standard input closed and no names: nothing to page, --stdin [EOF]--; q ends with 0"
    vx_clear
    vx_line "run $1 sh -c 'exec vellix <&-'"
    vx_wait_screen "--stdin [EOF]--" "the screen of a closed standard input"
    vx_keys q
    vx_expect_status "$1" 0
    vx_expect_restored "$1"
}

stdin_and_stdout_closed() {
    vx_say "standard input and output closed: 999 screens of big.txt go nowhere; q ends with 0"
    vx_clear
    vx_line "run $1 sh -c 'exec vellix big.txt <&- >&-'"
    vx_pid "$1" >/dev/null
    vx_keys 9 9 9 Space
    vx_keys q
    vx_expect_status "$1" 0
    vx_expect_restored "$1"
}

# keys_taken: every key typed into the pane has been read from its terminal.
keys_taken() {
    local waiting
    waiting=$(perl -MFcntl -e '
        sysopen(my $tty, $ARGV[0], O_RDONLY | O_NOCTTY | O_NONBLOCK) or die "$ARGV[0]: $!";
        my $count = pack("L", 0);
        ioctl($tty, 0x541B, $count) or die "FIONREAD: $!"; # bytes typed and not yet read
        print unpack("L", $count);
    ' "$(vx_tmux display-message -p -t "$VX_PANE" '#{pane_tty}')")
    [ "$waiting" = 0 ]
}
sleeping() { [ "$(vx_state "$1")" = S ]; }

stdin_and_stdout_closed_ctrl_c() {
    vx_say "standard input and output closed, 999 screens asked for: once it waits, Ctrl-C ends it with 130"
    vx_clear
    vx_line "run $1 sh -c 'exec vellix big.txt <&- >&-'"
    local pid
    pid=$(vx_pid "$1")
    vx_keys 9 9 9 Space
    vx_wait "the pager to take the keys" keys_taken
    vx_wait "the pager to wait" sleeping "$pid"
    vx_keys C-c
    vx_expect_status "$1" 130
    vx_expect_restored "$1"
}

all_closed_fatal() {
    vx_say "all three closed, a missing name full of escape sequences: 255, and no sequence reaches the terminal"
    vx_clear
    vx_raw_start "$1"
    vx_line "run $1 sh hostile-name.sh '<&- >&- 2>&-'"
    vx_expect_status "$1" 255
    vx_expect_restored "$1"
    vx_raw_check "$1" sequences
    vx_untouched "$title"
}

stderr_closed_fatal() {
    vx_say "standard error closed, a missing name: 255, the report has nowhere to go"
    vx_clear
    vx_raw_start "$1"
    vx_line "run $1 sh hostile-name.sh '2>&-'"
    vx_expect_status "$1" 255
    vx_expect_restored "$1"
    vx_raw_check "$1" sequences
    vx_untouched "$title"
}

one_case out stdout_closed
one_case in stdin_closed
one_case in_out stdin_and_stdout_closed
one_case in_out_int stdin_and_stdout_closed_ctrl_c
one_case all stderr_closed_fatal
one_case all3 all_closed_fatal

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAIL: the cases ${failed[*]}" >&2
    exit 1
fi
echo "PASS: closed standard streams take no descriptor of the pager's own"
