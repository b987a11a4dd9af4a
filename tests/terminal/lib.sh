# Shared helpers of the terminal tests: the pager in a real terminal, a
# private tmux server at 80x25 with an interactive bash in a clean, known
# environment. A test sources this file, calls vx_init with its name and the
# pager's path, and drives the terminal with the helpers below.
#
# Every wait polls the screen (or a file) until what is expected is there or
# a deadline passes; nothing waits a fixed time for something that can be
# seen. A failure prints what was expected, the screen and what the pagers
# still running are doing, and ends the test with status 1.
#
# The pager is started through the wrapper `run` (in the test's folder, which
# is also the shell's working folder and on its PATH):
#     run ID PROGRAM ARGS...
# It records, in ID.before and ID.after, `stty -g` of the terminal before the
# program starts and after it has ended, in ID.pid the program's pid, and in
# ID.status its exit status; then it prints "status=N (ID)". The wrapper is
# not an interactive shell, so it neither restores the terminal itself nor
# hides a terminal the program left in a bad mode (an interactive bash puts
# its own saved mode back after a job that was killed by a signal).

VX_DEADLINE=${VX_DEADLINE:-10} # seconds any single wait may take

# The version the pager shows, from the one place it is written.
VX_VERSION=$(sed -n 's/^project(vellix VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt")

# A command that fails where set -e ends the test says so: which command,
# with what status, from where; then the screen, as for any failure.
set -o errtrace
trap 'vx_failed_command $? "$BASH_COMMAND" "${BASH_SOURCE[0]##*/}" "$LINENO"' ERR
vx_failed_command() {
    local status=$1 command=$2 file=$3 line=$4 i calls=
    trap - ERR
    for ((i = 1; i < ${#FUNCNAME[@]} - 1; i++)); do
        calls+=" < ${FUNCNAME[$i]} (${BASH_SOURCE[$((i + 1))]##*/} line ${BASH_LINENO[$i]})"
    done
    vx_fail "the command '$command' failed with status $status ($file line $line$calls)"
}

vx_socket=
vx_socket_path=
vx_conf=
VX_DIR=
VX_BIN=
VX_PANE=main

vx_say() {
    echo "check: $*"
}

# vx_init NAME PAGER: the folder, the server, the shell; cleanup on exit.
vx_init() {
    local name=$1 pager=${2:-}
    if [ -z "$pager" ] || [ ! -x "$pager" ]; then
        echo "FAIL: give the pager's path as the first argument (got '${pager}')" >&2
        exit 1
    fi
    command -v tmux >/dev/null || { echo "FAIL: tmux is missing" >&2; exit 1; }
    VX_BIN=$(cd "$(dirname "$pager")" && pwd)/$(basename "$pager")
    VX_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vx-$name.XXXXXX")
    vx_socket=vx$$-$name
    trap vx_cleanup EXIT

    ln -s "$VX_BIN" "$VX_DIR/vellix"
    vx_write_wrapper
    vx_conf=$VX_DIR/tmux.conf
    cat >"$vx_conf" <<'EOF'
set -g status off
set -g default-size 80x25
# An OSC 52 clipboard sequence that reached the terminal would make a buffer.
set -s set-clipboard on
set -g allow-rename off
EOF
    unset TMUX
    vx_tmux new-session -d -s main -x 80 -y 25 -c "$VX_DIR" "$(vx_shell_command)" ||
        vx_fail "tmux did not start"
    vx_socket_path=$(vx_tmux display-message -p '#{socket_path}')
    local size
    size=$(vx_tmux display-message -p -t "$VX_PANE" '#{pane_width}x#{pane_height}')
    [ "$size" = 80x25 ] || vx_fail "the terminal is $size, not 80x25"
    vx_wait_prompt
}

# The shell of a pane: nothing of the caller's environment but what is set
# here. TERM is tmux's own unless the test sets VX_TERM before vx_init.
vx_shell_command() {
    printf 'exec env -i HOME=%q PATH=%q TERM=%q LANG=C.UTF-8 HISTFILE= PS1=%q bash --norc --noprofile' \
        "$VX_DIR" "$VX_DIR:/usr/local/bin:/usr/bin:/bin" "${VX_TERM:-tmux-256color}" 'vx$ '
}

vx_write_wrapper() {
    cat >"$VX_DIR/run" <<'EOF'
#!/bin/bash
# run ID PROGRAM ARGS...: see lib.sh. The traps only keep the wrapper alive
# until the program has ended (a trapped signal is reset in the program; one
# ignored on entry stays ignored, there too).
trap : INT QUIT TERM HUP
name=$1
id=$PWD/$1
shift
stty -g </dev/tty >"$id.before"
bash -c 'echo $$ >"$0.pid"; exec "$@"' "$id" "$@"
status=$?
stty -g </dev/tty >"$id.after"
stty -a </dev/tty >"$id.after-all"
echo "status=$status ($name)"
echo "$status" >"$id.status"
EOF
    chmod +x "$VX_DIR/run"
}

vx_cleanup() {
    local pid_file pid
    set +e
    if [ -n "$vx_socket" ]; then
        tmux -L "$vx_socket" kill-server 2>/dev/null
    fi
    # The server leaves its socket file behind.
    if [ -n "$vx_socket_path" ]; then
        rm -f "$vx_socket_path"
    fi
    # A pager that outlived its terminal is one of ours: end it by its pid.
    for pid_file in "$VX_DIR"/*.pid; do
        [ -f "$pid_file" ] || continue
        pid=$(cat "$pid_file")
        if [ -n "$pid" ] && ! vx_gone "$pid" &&
            [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$VX_BIN")" ]; then
            kill -KILL "$pid" 2>/dev/null
        fi
    done
    if [ -n "$VX_DIR" ]; then
        rm -rf "$VX_DIR"
    fi
}

vx_tmux() {
    tmux -u -L "$vx_socket" -f "$vx_conf" "$@"
}

# The screen of the pane, 25 rows (trailing blanks of a row dropped).
vx_screen() {
    vx_tmux capture-pane -p -t "$VX_PANE"
}

# vx_row N: screen row N, counted from 0.
vx_row() {
    vx_screen | sed -n "$(($1 + 1))p"
}

# The row the cursor is on.
vx_cursor_row() {
    vx_row "$(vx_tmux display-message -p -t "$VX_PANE" '#{cursor_y}')"
}

vx_show_screen() {
    local n=0 line
    echo "--- screen of pane $VX_PANE (row|text):" >&2
    while IFS= read -r line; do
        printf '%02d|%s\n' "$n" "$line" >&2
        n=$((n + 1))
    done < <(vx_screen 2>/dev/null)
    echo "---" >&2
}

# What each program the wrapper started is doing, if it still runs.
vx_show_processes() {
    local pid_file pid state
    for pid_file in "$VX_DIR"/*.pid; do
        [ -f "$pid_file" ] || continue
        pid=$(cat "$pid_file")
        state=$(vx_state "$pid")
        [ -n "$state" ] && [ "$state" != Z ] || continue
        echo "--- run '$(basename "$pid_file" .pid)' still runs: pid $pid, state $state," \
            "system call $(cut -d' ' -f1 "/proc/$pid/syscall" 2>/dev/null)," \
            "$(grep -E '^(SigPnd|ShdPnd|SigBlk|SigIgn)' "/proc/$pid/status" 2>/dev/null | tr -s '\t\n' '  ')" >&2
    done
}

vx_fail() {
    echo "FAIL: $*" >&2
    if [ -n "$vx_socket" ]; then
        vx_show_screen
        vx_show_processes
    fi
    exit 1
}

# vx_keys KEY...: tmux key names (Space, Enter, C-c, ...) or single characters.
vx_keys() {
    vx_tmux send-keys -t "$VX_PANE" "$@"
}

# vx_type TEXT: the text as typed, byte for byte.
vx_type() {
    vx_tmux send-keys -t "$VX_PANE" -l -- "$1"
}

# vx_line TEXT: the text, then Enter.
vx_line() {
    vx_type "$1"
    vx_keys Enter
}

# vx_wait WHAT COMMAND...: until COMMAND succeeds; fails with WHAT after the deadline.
vx_wait() {
    local what=$1
    shift
    local deadline=$((${EPOCHREALTIME/./} + VX_DEADLINE * 1000000))
    until "$@"; do
        [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || vx_fail "waited ${VX_DEADLINE}s for: $what"
        sleep 0.03
    done
}

vx_row_is() { [ "$(vx_row "$1")" = "$2" ]; }
vx_screen_has() { vx_screen | grep -F -- "$1" >/dev/null; }
vx_cursor_row_is() { [ "$(vx_cursor_row)" = "$1" ]; }

# vx_wait_row N TEXT: until row N reads exactly TEXT.
vx_wait_row() {
    vx_wait "row $1 to read '$2'" vx_row_is "$1" "$2"
}

# vx_wait_text TEXT: until TEXT is somewhere on the screen.
vx_wait_text() {
    vx_wait "'$1' on the screen" vx_screen_has "$1"
}

# vx_wait_cursor_row TEXT: until the cursor's row reads exactly TEXT.
vx_wait_cursor_row() {
    vx_wait "the cursor's row to read '$1'" vx_cursor_row_is "$1"
}

# Until the shell waits for a command: the cursor on a row holding only the prompt.
vx_wait_prompt() {
    vx_wait_cursor_row 'vx$'
}

# vx_clear: an empty screen with the shell's prompt on row 0.
vx_clear() {
    vx_line clear
    vx_wait "a cleared screen" vx_screen_is 'vx$'
}

# vx_expect_screen EXPECTED WHAT: the whole screen reads EXPECTED (25 rows,
# trailing empty rows may be left out of EXPECTED).
vx_expect_screen() {
    local expected=$1 what=$2 actual
    actual=$(vx_screen)
    if [ "$actual" != "$expected" ]; then
        echo "--- expected screen:" >&2
        printf '%s\n' "$expected" | awk '{ printf "%02d|%s\n", NR - 1, $0 }' >&2
        vx_fail "$what"
    fi
}

# vx_wait_screen EXPECTED WHAT: until the whole screen reads EXPECTED.
vx_screen_is() { [ "$(vx_screen)" = "$1" ]; }
vx_wait_screen() {
    local deadline=$((${EPOCHREALTIME/./} + VX_DEADLINE * 1000000))
    until vx_screen_is "$1"; do
        [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || vx_expect_screen "$1" "$2"
        sleep 0.03
    done
}

# vx_direct ID ARGS: the pager started by the interactive shell itself, with
# no wrapper in between (where a stop has to be seen by the shell exactly as
# the pager makes it). The snapshots are taken by commands of their own
# before and after: vx_direct_end ID once the pager has ended records the
# same files as the wrapper does, from the status the shell saw.
vx_direct() {
    vx_line "stty -g >$1.before"
    vx_wait "the mode before run '$1'" test -s "$VX_DIR/$1.before"
    vx_line "vellix $2"
}

vx_direct_end() {
    vx_line "s=\$?; stty -g >$1.after; stty -a >$1.after-all; echo \"status=\$s ($1)\"; echo \$s >$1.status"
}

# vx_children PID [NAME]: the pids of the children of PID (only those whose
# command is NAME), from /proc.
vx_children() {
    local stat
    for stat in /proc/[0-9]*/stat; do
        cat "$stat" 2>/dev/null || true # a process that ended meanwhile
    done | awk -v parent="$1" -v name="${2:-}" '{
        pid = $1
        command = $0; sub(/^[^(]*\(/, "", command); sub(/\) [^)]*$/, "", command)
        rest = $0; sub(/^.*\) /, "", rest); split(rest, field, " ")
        if (field[2] == parent && (name == "" || command == name)) print pid
    }'
}

# vx_has_children PID [NAME]
vx_has_children() {
    [ -n "$(vx_children "$@")" ]
}

# vx_direct_pid: the pid of the pager the pane's shell started.
vx_direct_pid() {
    local shell_pid
    shell_pid=$(vx_tmux display-message -p -t "$VX_PANE" '#{pane_pid}')
    vx_wait "the pager to start" vx_has_children "$shell_pid" vellix
    vx_children "$shell_pid" vellix
}

# vx_status ID: waits until the run ID has ended; prints its exit status.
vx_status() {
    vx_wait "the run '$1' to end" test -s "$VX_DIR/$1.status"
    cat "$VX_DIR/$1.status"
}

# vx_expect_status ID STATUS: the run ended with STATUS, and the terminal has
# shown everything up to the wrapper's report of it.
vx_expect_status() {
    local status
    # A failure inside $(...) ends only that subshell: end here too, before
    # an empty status is reported as a second failure.
    status=$(vx_status "$1") || exit 1
    [ "$status" = "$2" ] || vx_fail "run '$1' ended with status $status, expected $2"
    vx_wait_text "status=$status ($1)"
}

# vx_joined_screen [history]: the screen with the rows the terminal wrapped
# joined again, so that text written past the right margin reads as one
# line; with `history`, the pane's whole history above it too (for a text
# longer than a screen).
vx_joined_screen() {
    if [ "${1:-}" = history ]; then
        vx_tmux capture-pane -p -J -S - -t "$VX_PANE"
    else
        vx_tmux capture-pane -p -J -t "$VX_PANE"
    fi
}

# vx_joined_has TEXT [history]: TEXT is on the joined screen. (Not grep -q:
# a grep that ends at the first match could cut a long capture short, and
# pipefail would take that for a failure.)
vx_joined_has() {
    vx_joined_screen "${2:-}" | grep -F -- "$1" >/dev/null
}

# vx_wait_joined TEXT [history]: until TEXT is on the joined screen. A long
# TEXT is named by its start.
vx_wait_joined() {
    local what=$1
    [ ${#what} -le 60 ] || what="${what:0:60}..."
    vx_wait "'$what' on the screen (wrapped rows joined)" vx_joined_has "$1" "${2:-}"
}

# vx_pid ID: the pid of the program of run ID, once it has started.
vx_pid() {
    vx_wait "the run '$1' to start" test -s "$VX_DIR/$1.pid"
    cat "$VX_DIR/$1.pid"
}

# vx_expect_restored ID [SNAPSHOT]: `stty -g` after run ID is what it was
# before it (or the contents of the file SNAPSHOT).
vx_expect_restored() {
    local id=$1 reference=${2:-$VX_DIR/$1.before}
    vx_status "$id" >/dev/null
    if ! cmp -s "$reference" "$VX_DIR/$id.after"; then
        echo "--- expected stty -g: $(cat "$reference")" >&2
        echo "--- after the run:    $(cat "$VX_DIR/$id.after")" >&2
        echo "--- stty -a after the run:" >&2
        cat "$VX_DIR/$id.after-all" >&2
        vx_fail "the terminal was not put back after run '$id'"
    fi
}

# vx_expect_same_mode FILE ID WHAT: FILE holds the `stty -g` that run ID
# found before it started.
vx_expect_same_mode() {
    local file=$1 id=$2 what=$3
    vx_wait "$file to be written" test -s "$file"
    cmp -s "$file" "$VX_DIR/$id.before" ||
        vx_fail "$what: stty -g is $(cat "$file"), the terminal was $(cat "$VX_DIR/$id.before")"
}

# vx_ticks PID: user and system CPU time the process has used, in clock
# ticks; empty once it has gone.
vx_ticks() {
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || true
}

# vx_state PID: the state letter of the process (S, R, T when stopped, Z
# when ended but not yet reaped); empty once it has gone.
vx_state() {
    awk '{ sub(/^.*\) /, ""); print $1 }' "/proc/$1/stat" 2>/dev/null || true
}

# vx_gone PID: the process has ended (a zombie not yet reaped counts as ended).
vx_gone() {
    local state
    state=$(vx_state "$1")
    [ -z "$state" ] || [ "$state" = Z ] || [ "$state" = X ]
}

# vx_lines FIRST LAST [FORMAT]: the expected text of a run of numbered lines.
vx_lines() {
    seq -f "${3:-line %g}" "$1" "$2"
}

# --- bytes of a document or a name must not drive the terminal -------------

# vx_untouched TITLE [buffers]: nothing shown reached tmux as a command: the
# pane title is still TITLE (as the test set it with select-pane -T), and
# with `buffers` no paste buffer was made either (as an OSC 52 clipboard
# sequence would).
vx_untouched() {
    local title=$1 now
    now=$(vx_tmux display-message -p -t "$VX_PANE" '#{pane_title}')
    [ "$now" = "$title" ] || vx_fail "the pane title changed to '$now': a sequence that was shown acted"
    [ "${2:-}" = buffers ] || return 0
    [ -z "$(vx_tmux list-buffers)" ] || vx_fail "a paste buffer was set: $(vx_tmux list-buffers)"
}

# vx_raw_start ID: everything the pane receives from now on is kept in
# raw-ID, for vx_raw_check (or a check of the test's own) once run ID has
# ended.
vx_raw_start() {
    : >"$VX_DIR/raw-$1"
    vx_tmux pipe-pane -O -t "$VX_PANE" "cat >>'$VX_DIR/raw-$1'"
}

# vx_raw_end ID: once run ID has ended and the wrapper's report of it has
# reached raw-ID, the record holds everything the program wrote: recording
# stops. (What the screen shows may still be on its way to the record.)
vx_raw_end() {
    local status
    status=$(vx_status "$1") || exit 1 # see vx_expect_status
    vx_wait "the raw record of run '$1' to be complete" grep -qF "status=$status ($1)" "$VX_DIR/raw-$1"
    vx_tmux pipe-pane -t "$VX_PANE"
}

# vx_raw_check ID [sequences]: once run ID has ended, what the pane received
# while it lasted holds no escape sequence but the pager's own (erase, home,
# cursor position, normal attributes) and the shell's bracketed-paste
# switch, no C1 control, and only well-formed UTF-8. With `sequences` only
# the escape sequences are checked, in the bytes as they came.
vx_raw_check() {
    local problems
    vx_raw_end "$1"
    problems=$(perl -MEncode -0777 -ne '
        BEGIN { $only_sequences = shift(@ARGV) eq "sequences" }
        my @bad;
        my $text = $_;
        if (!$only_sequences) {
            $text = eval { Encode::decode("UTF-8", $_, Encode::FB_CROAK) };
            if (!defined $text) {
                push @bad, "bytes that are not UTF-8";
            } elsif ($text =~ /([\x{80}-\x{9f}])/) {
                push @bad, sprintf("the C1 control U+%04X", ord $1);
            }
        }
        if (defined $text) {
            $text =~ s/\e\[(?:H|2J|0m|\d+;\d+H|\?2004[hl])//g;
            push @bad, "the sequence " . join(" ", map { sprintf "%02x", ord } split //, $1)
                if $text =~ /(\e.{0,8})/s;
        }
        print join("; ", @bad);
    ' "${2:-all}" "$VX_DIR/raw-$1")
    [ -z "$problems" ] || vx_fail "during run '$1' the terminal received $problems"
}
