#!/usr/bin/env bash
# The terminal closed (tmux kill-session) while a command of ! runs: the
# command gets the hang-up, and the pager ends once it has ended, instead of
# both living on for ever. Each case in a session of its own, with the pager
# either a job of the session's shell (which passes the hang-up on to its
# jobs) or the session's own program (which alone gets it from the system).
# A command that ignores the hang-up is left to run, as nohup asks; the pager
# ends all the same.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init hang_up_command "${1:-}"

# Whatever a case leaves running is ended at the end, by its pid, if that
# pid is still the same process (its start time says so).
left=()
identity() {
    awk '{ sub(/^.*\) /, ""); print $20 }' "/proc/$1/stat" 2>/dev/null || true
}
keep_track() {
    left+=("$1:$(identity "$1")")
}
end_left() {
    local entry
    for entry in "${left[@]}"; do
        if [ -n "${entry#*:}" ] && [ "$(identity "${entry%%:*}")" = "${entry#*:}" ]; then
            kill -KILL "${entry%%:*}" 2>/dev/null || true
        fi
    done
}
trap 'end_left; vx_cleanup' EXIT

seq -f 'line %g of a' 1 100 >"$VX_DIR/a.txt"
# The interactive shell of !sh reads this: a prompt of its own.
echo "PS1='inner\$ '" >"$VX_DIR/inner.rc"

# Far longer than the pager may take, and than the hang-up may take to reach
# everything: the checks poll, this only bounds them.
deadline_s=5

# descendants PID: the pids of PID's children, their children and so on.
descendants() {
    local child
    for child in $(vx_children "$1"); do
        echo "$child"
        descendants "$child"
    done
}

# has_descendant PID NAME: a process named NAME runs below PID.
has_descendant() {
    local pid
    for pid in $(descendants "$1"); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$2" ] && return 0
    done
    return 1
}

# all_gone PID...: every one has ended.
all_gone() {
    local pid
    for pid; do
        vx_gone "$pid" || return 1
    done
}

# The environment of a pager that is the session's own program, as the
# shell's is in lib.sh, and ENV for the interactive shell of !sh.
pager_alone() {
    printf 'exec env -i HOME=%q PATH=%q TERM=tmux-256color LANG=C.UTF-8 ENV=./inner.rc vellix a.txt' \
        "$VX_DIR" "$VX_DIR:/usr/local/bin:/usr/bin:/bin"
}

# hang_up ID LAYOUT COMMAND RUNNING_NAME [left]: a session with the pager
# (LAYOUT: job or alone) on a.txt; !COMMAND; once a process named
# RUNNING_NAME runs below the pager, the session is killed. The pager and
# everything below it are gone within the deadline; with `left`, the pager
# is, and the process named RUNNING_NAME still runs (then it is ended here).
hang_up() {
    local id=$1 layout=$2 command=$3 running=$4 expect=${5:-gone} pager pids pid survivor= status
    if [ "$layout" = job ]; then
        vx_tmux new-session -d -s "$id" -x 80 -y 25 -c "$VX_DIR" "$(vx_shell_command)"
        VX_PANE=$id
        vx_wait_prompt
        vx_line "ENV=./inner.rc run $id vellix a.txt"
        pager=$(vx_pid "$id")
    else
        vx_tmux new-session -d -s "$id" -x 80 -y 25 -c "$VX_DIR" "$(pager_alone)"
        VX_PANE=$id
        pager=$(vx_tmux display-message -p -t "$id" '#{pane_pid}')
    fi
    vx_wait_row 24 "--a.txt--"
    [ "$(cat "/proc/$pager/comm")" = vellix ] || vx_fail "$id: pid $pager is not the pager"
    keep_track "$pager"
    vx_keys '!'
    vx_wait_row 24 "!"
    vx_line "$command"
    vx_wait "$id: $running to run below the pager" has_descendant "$pager" "$running"
    if [ "$running" = sh ]; then
        # Its prompt, after the pager's line with the command.
        vx_wait_cursor_row "!${command}inner\$"
    fi
    pids=$(descendants "$pager")
    for pid in $pids; do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$running" ] && survivor=$pid
        keep_track "$pid"
    done
    vx_tmux kill-session -t "$id"
    VX_PANE=main
    if [ "$expect" = left ]; then
        VX_DEADLINE=$deadline_s vx_wait "$id: the pager (pid $pager) to end, its command ignoring the hang-up" \
            vx_gone "$pager"
        vx_gone "$survivor" && vx_fail "$id: $running (pid $survivor) ignores the hang-up, yet was ended"
    else
        # shellcheck disable=SC2086 # one pid a word
        VX_DEADLINE=$deadline_s vx_wait "$id: the pager (pid $pager) and its command ($(echo $pids)) to end" \
            all_gone "$pager" $pids
    fi
    # The wrapper outlives the hang-up (it traps it) and says how the pager ended.
    if [ "$layout" = job ]; then
        status=$(vx_status "$id") || exit 1
        [ "$status" = 129 ] || vx_fail "$id: the pager ended with status $status, not 129 (SIGHUP)"
    fi
}

# ID LAYOUT%COMMAND%RUNNING_NAME[%left]
cases=(
    "tail_job job%tail -f /dev/null%tail"
    "tail_alone alone%tail -f /dev/null%tail"
    "sh_job job%sh%sh"
    "sh_alone alone%sh%sh"
    "pipe_job job%tail -f /dev/null | cat%cat"
    "pipe_alone alone%tail -f /dev/null | cat%cat"
    "nohup_job job%trap '' HUP; exec tail -f /dev/null%tail%left"
    "nohup_alone alone%trap '' HUP; exec tail -f /dev/null%tail%left"
)
for entry in "${cases[@]}"; do
    id=${entry%% *}
    IFS=% read -r layout command running expect <<<"${entry#* }"
    vx_say "$id: kill-session during !$command ($layout): $([ "$expect" = left ] &&
        echo "the pager ends, the command ignoring the hang-up goes on" || echo "both gone")"
    hang_up "$id" "$layout" "$command" "$running" "${expect:-gone}"
done

echo "PASS: a terminal closed during ! ends the command and the pager (${#cases[@]} cases)"
