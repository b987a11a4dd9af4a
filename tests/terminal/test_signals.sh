#!/usr/bin/env bash
# Signals in a real terminal: whatever ends or stops the pager, the terminal
# is left as the pager found it, and the shell sees the status of the signal.
# A pager whose terminal goes away ends at once instead of living on.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init signals "${1:-}"

seq -f 'line %g of a' 1 100 >"$VX_DIR/a.txt"

# start ID: a pager on a.txt, at its first prompt.
start() {
    vx_clear
    vx_line "run $1 vellix a.txt"
    vx_wait_row 24 "--a.txt--"
}

vx_say "Ctrl-C at the prompt: status 130, the terminal put back"
start int
vx_keys C-c
vx_expect_status int 130
vx_expect_restored int

vx_say "Ctrl-\\ (SIGQUIT) at the prompt: status 131, the terminal put back"
start quit
vx_keys 'C-\'
vx_expect_status quit 131
vx_expect_restored quit

vx_say "SIGTERM from outside: status 143, the terminal put back"
start term
kill -TERM "$(vx_pid term)"
vx_expect_status term 143
vx_expect_restored term

vx_say "SIGHUP from outside: status 129, the terminal put back"
start hup
kill -HUP "$(vx_pid hup)"
vx_expect_status hup 129
vx_expect_restored hup

is_stopped() { [ "$(vx_state "$1")" = T ]; }

# The stops below are made by a pager the shell started itself: the shell
# then sees the job stopped only once the pager has stopped (see the last
# check for a pager under another program).
# start_direct ID: such a pager on a.txt, at its first prompt.
start_direct() {
    vx_clear
    vx_direct "$1" a.txt
    vx_wait_row 24 "--a.txt--"
}

vx_say "Ctrl-Z, fg: the prompt line is back and the keys act at once; q: status 0, the terminal put back"
start_direct stop
vx_keys C-z
vx_wait_text "Stopped"
vx_wait_prompt
vx_line fg
vx_wait_cursor_row "--a.txt--"
vx_keys v
vx_wait_cursor_row "Vellix v$VX_VERSION"
vx_keys Space
vx_wait_screen "$(vx_lines 25 48 'line %g of a'; echo "--a.txt--")" "the next screen after fg"
vx_keys q
vx_wait_prompt
vx_direct_end stop
vx_expect_status stop 0
vx_expect_restored stop

vx_say "Ctrl-Z, bg: the pager stops again rather than take the terminal from the background; fg brings it back"
start_direct bg_after_stop
bg_pid=$(vx_direct_pid)
vx_keys C-z
vx_wait_text "Stopped"
vx_wait_prompt
vx_line bg
vx_wait_text "[1]+ vellix a.txt &"
vx_wait "the pager to stop in the background" is_stopped "$bg_pid"
vx_wait_prompt
vx_line fg
vx_wait_cursor_row "--a.txt--"
vx_keys v
vx_wait_cursor_row "Vellix v$VX_VERSION"
vx_keys q
vx_wait_prompt
vx_direct_end bg_after_stop
vx_expect_status bg_after_stop 0
vx_expect_restored bg_after_stop

vx_say "Ctrl-Z, a stty change, fg, q: the pager puts back the mode the user set while it was stopped"
start_direct change
vx_keys C-z
vx_wait_text "Stopped"
vx_wait_prompt
vx_line 'stty -echoctl; stty -g >changed.stty'
vx_wait "the changed mode to be written" test -s "$VX_DIR/changed.stty"
vx_wait_prompt
cmp -s "$VX_DIR/changed.stty" "$VX_DIR/change.before" && vx_fail "stty -echoctl changed nothing"
vx_line fg
vx_wait_cursor_row "--a.txt--"
vx_keys v
vx_wait_cursor_row "Vellix v$VX_VERSION"
vx_keys q
vx_wait_prompt
vx_direct_end change
vx_expect_status change 0
vx_expect_restored change "$VX_DIR/changed.stty"
vx_line 'stty echoctl'

vx_say "started in the background: stopped before it shows anything; fg shows the first screen; q puts the terminal back"
vx_clear
# The wrapper's own snapshot would be taken in the background, while the
# shell has the terminal in its line editor's mode: compare with the mode a
# foreground command sees instead.
vx_line 'stty -g >foreground.stty'
vx_wait "the foreground mode to be written" test -s "$VX_DIR/foreground.stty"
vx_line 'run bg vellix a.txt &'
vx_wait "the pager in the background to be stopped" is_stopped "$(vx_pid bg)"
vx_screen_has "line 1 of a" && vx_fail "the pager showed the file from the background"
[ "$(vx_row 0)" = 'vx$ stty -g >foreground.stty' ] || vx_fail "the screen was cleared from the background"
vx_line fg
vx_wait_screen "$(vx_lines 1 24 'line %g of a'; echo "--a.txt--")" "the first screen after fg"
vx_keys q
vx_expect_status bg 0
vx_expect_restored bg "$VX_DIR/foreground.stty"

# gone_at_once PID TICKS WHAT: the process ends within a second of its
# terminal closing; if it does not, say whether it spins (the CPU ticks it
# used since it had used TICKS) or just hangs.
gone_at_once() {
    local pid=$1 ticks=$2 what=$3 deadline now
    deadline=$((${EPOCHREALTIME/./} + 1000000))
    until vx_gone "$pid"; do
        if [ "${EPOCHREALTIME/./}" -ge "$deadline" ]; then
            now=$(vx_ticks "$pid")
            vx_fail "$what: the pager (pid $pid) still runs a second after its terminal closed," \
                "having used $((${now:-$ticks} - ticks)) CPU ticks meanwhile" \
                "(state $(vx_state "$pid"))"
        fi
        sleep 0.01
    done
}

# close_terminal ID COMMAND PROMPT [KEY LAST_ROW]: the pager run by COMMAND in
# a window of its own, until row 25 reads PROMPT (then given KEY, until the
# screen's last text row reads LAST_ROW); then the window is killed: its
# terminal is gone.
close_terminal() {
    local id=$1 command=$2 prompt=$3 key=${4:-} last_row=${5:-} pid ticks
    vx_tmux new-window -d -n "$id" -c "$VX_DIR" "$(vx_shell_command)"
    VX_PANE=$id
    vx_wait_prompt
    vx_line "$command"
    vx_wait_row 24 "$prompt"
    if [ -n "$key" ]; then
        vx_keys "$key"
        vx_wait "the last text row to read '$last_row'" last_text_row_is "$last_row"
    fi
    pid=$(vx_pid "$id")
    ticks=$(vx_ticks "$pid")
    vx_tmux kill-window -t "$id"
    VX_PANE=main
    gone_at_once "$pid" "$ticks" "$id"
}
last_text_row_is() { [ "$(vx_screen | grep -v '^$' | tail -n 1)" = "$1" ]; }

vx_say "the terminal closed under the pager at its prompt: gone within a second"
close_terminal closed 'run closed vellix a.txt' "--a.txt--"

vx_say "the terminal closed under a pager that ignores SIGHUP: gone within a second all the same"
close_terminal closed_nohup "(trap '' HUP; exec run closed_nohup vellix a.txt)" "--a.txt--"

vx_say "the terminal closed while the pager waits for more of a pipe: gone within a second"
mkfifo "$VX_DIR/never"
close_terminal closed_pipe '{ seq 30; cat never; } | run closed_pipe vellix' "--stdin--" Space 30

vx_say "SIGTERM while a coloured document is being shown: the shell's text after it is not coloured"
mkfifo "$VX_DIR/stalls"
vx_clear
vx_line "{ printf '\\033[31mred 1\\nred 2\\n'; cat stalls; } | run coloured vellix"
vx_wait_row 1 "red 2"
kill -TERM "$(vx_pid coloured)"
vx_expect_status coloured 143
: >"$VX_DIR/stalls" # the writer before the pager ends too
vx_wait_prompt
# The row alone, so that its attributes are spelt out from its start.
row=$(vx_screen | grep -nF "status=143 (coloured)" | cut -d: -f1)
shell_row=$(vx_tmux capture-pane -p -e -S $((row - 1)) -E $((row - 1)) -t "$VX_PANE")
case $shell_row in
    *$'\e'*) vx_fail "the shell's row after the pager is coloured: $(printf '%s' "$shell_row" | cat -v)" ;;
esac
vx_expect_restored coloured

# The pager is not the shell's child here, as under any program that starts
# a pager for its output: the shell reports the job stopped as soon as the
# wrapper has stopped, while the pager may still be putting the terminal
# back, and a quick fg can continue it before it has stopped itself. It must
# not stop after that continue: nobody would continue it again, and the
# shell would wait for it for ever.
vx_say "Ctrl-Z, then fg as soon as the shell reports the stop (20 times): the pager is running after each fg"
start race
race_pid=$(vx_pid race)
first_screen_of_a=$(vx_lines 1 24 'line %g of a'; echo "--a.txt--")
for round in $(seq 1 20); do
    vx_keys C-z
    vx_wait_text "Stopped"
    vx_wait_prompt
    vx_line fg
    if ! (VX_DEADLINE=3 vx_wait "the prompt line after fg" vx_cursor_row_is "--a.txt--") 2>/dev/null; then
        vx_fail "round $round: after fg the pager is in state $(vx_state "$race_pid") (T: stopped), not running:" \
            "it stopped itself after the shell had continued it"
    fi
    # r clears the screen and shows the first 24 lines: a clean screen for the next round.
    vx_keys r
    vx_wait_screen "$first_screen_of_a" "the first screen again after r"
done
vx_keys q
vx_expect_status race 0
vx_expect_restored race

echo "PASS: signals, suspend and a lost terminal"
