#!/usr/bin/env bash
# The machine layer's habits, each seen from outside the pager: a command
# inherits no document and no descriptor of the pager's own, and starts with
# default signals and nothing blocked; signals ignored at start-up stay
# ignored; the raw mode has flow control off; keys typed ahead of the end are
# left for the shell.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init habits "${1:-}"

seq -f 'line %g of a' 1 100 >"$VX_DIR/a.txt"

# signal_mask PID FIELD: the hexadecimal mask of /proc/PID/status's FIELD
# (SigBlk, SigIgn, SigCgt).
signal_mask() {
    awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status"
}

# has_signal MASK NUMBER: whether the signal is in the mask.
has_signal() {
    (((16#$1 >> ($2 - 1)) & 1))
}

# start ID COMMAND: the command, at the first prompt of a.txt.
start() {
    vx_clear
    vx_line "$2"
    vx_wait_row 24 "--a.txt--"
    vx_pid "$1" >/dev/null
}

# sleeping_command ID: `!exec sleep 600` in run ID; prints the pid of the
# command, which is then sleep itself, just as the pager started it.
sleeping_command() {
    local pager_pid
    pager_pid=$(vx_pid "$1")
    vx_keys '!'
    vx_line 'exec sleep 600'
    vx_wait "the command of run '$1' to start" vx_has_children "$pager_pid" sleep
    vx_children "$pager_pid" sleep
}

# end_command PID: ends the command; the pager is back at its prompt.
end_command() {
    kill -TERM "$1"
    vx_wait_cursor_row "--a.txt--"
}

# A FIFO stays open while a command runs (a file is closed for it), held
# open by a writer that this test ends by its pid.
mkfifo "$VX_DIR/fifo"
(seq -f 'line %g of fifo' 1 30; exec sleep 600) >"$VX_DIR/fifo" &
writer=$!
trap 'kill $writer 2>/dev/null; vx_cleanup' EXIT

vx_say "a command inherits only standard input, output and error: no document, terminal or pipe"
vx_clear
vx_line 'COMSPEC=/bin/sh run fds vellix a.txt fifo'
vx_wait_row 24 "--a.txt--"
vx_keys n
vx_wait_screen "$(vx_lines 1 24 'line %g of fifo'; echo "--fifo--")" "the first screen of the FIFO"
command_pid=$(sleeping_command fds)
fds=$(find "/proc/$command_pid/fd" -mindepth 1 -printf '%f %l\n' | sort -n)
[ "$(cut -d' ' -f1 <<<"$fds" | tr '\n' ' ')" = "0 1 2 " ] ||
    vx_fail "the command inherited these descriptors: $(tr '\n' ';' <<<"$fds")"
kill -TERM "$command_pid"
vx_wait_cursor_row "--fifo--"
vx_keys q
vx_expect_status fds 0
vx_expect_restored fds

vx_say "a command starts with default signals and an empty mask, though the pager was given a mask"
# The pager starts with SIGUSR1 and SIGTERM blocked, as a careless parent
# could leave them; and it ignores Ctrl-C and Ctrl-\ itself while a command
# runs.
block='perl -MPOSIX -e "sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGUSR1, SIGTERM)); exec @ARGV"'
start mask "COMSPEC=/bin/sh run mask $block vellix a.txt"
mask_pid=$(vx_pid mask)
has_signal "$(signal_mask "$mask_pid" SigBlk)" 10 || vx_fail "the pager was not started with SIGUSR1 blocked"
command_pid=$(sleeping_command mask)
has_signal "$(signal_mask "$mask_pid" SigIgn)" 2 || vx_fail "the pager does not ignore Ctrl-C while a command runs"
# The C library's posix_spawn leaves its own two internal signals (32 and
# 33, which no program can set) ignored in every child; those aside,
# nothing is blocked, ignored or caught.
internal=$(((1 << 31) | (1 << 32)))
for field in SigBlk SigIgn SigCgt; do
    value=$(signal_mask "$command_pid" $field)
    (((16#$value & ~internal) == 0)) || vx_fail "the command started with $field $value"
done
# SIGTERM was blocked for the pager, not for the command: it ends it.
end_command "$command_pid"
vx_keys q
vx_expect_status mask 0
vx_expect_restored mask

vx_say "signals ignored at start-up (nohup) stay ignored: SIGHUP, SIGUSR1 and SIGTERM change nothing"
start ignored "(trap '' HUP USR1 TERM; exec run ignored vellix a.txt)"
ignored_pid=$(vx_pid ignored)
for n in 1 10 15; do
    has_signal "$(signal_mask "$ignored_pid" SigIgn)" $n || vx_fail "signal $n is no longer ignored"
    has_signal "$(signal_mask "$ignored_pid" SigCgt)" $n && vx_fail "signal $n ignored at start-up is caught"
done
kill -HUP "$ignored_pid"
kill -USR1 "$ignored_pid"
kill -TERM "$ignored_pid"
vx_keys v
vx_wait_cursor_row "Vellix v$VX_VERSION"
vx_gone "$ignored_pid" && vx_fail "an ignored signal ended the pager"
vx_keys q
vx_expect_status ignored 0
vx_expect_restored ignored

vx_say "the raw mode: no flow control (Ctrl-S is a key and output goes on), no echo, no line editing"
start raw 'run raw vellix a.txt'
mode=$(stty -a -F "$(vx_tmux display-message -p -t "$VX_PANE" '#{pane_tty}')")
for flag in -ixon -icanon -echo -icrnl isig; do
    grep -qw -- "$flag" <<<"$mode" || vx_fail "the raw mode lacks $flag: $mode"
done
vx_keys C-s v
vx_wait_cursor_row "Vellix v$VX_VERSION"
vx_keys C-q q
vx_expect_status raw 0
vx_expect_restored raw

vx_say "keys typed ahead of q are left for the shell, which runs them"
start ahead 'run ahead vellix a.txt'
vx_type $'qecho "typed ahead"\r'
vx_expect_status ahead 0
vx_wait_text "typed ahead"
vx_expect_restored ahead

echo "PASS: the machine layer's habits"
