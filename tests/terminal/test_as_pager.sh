#!/usr/bin/env bash
# Vellix as everyone's pager, with the real git and man: through PAGER,
# MANPAGER, GIT_PAGER and git's core.pager. Each shows its text whole: every
# line in its place, every cell in the colour git gave it or bold or
# underlined where man's overstrike put it, no escape shown as glyphs, the
# prompt in no colour. The keys work on it, and q gives the shell back with
# the terminal as it was and nothing said on standard error. git reads a
# small repository made here with known commits; man reads ls(1).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

for tool in git man perl; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/deps test installs it)" >&2; exit 1; }
done
man -w ls >/dev/null 2>&1 || { echo "FAIL: the manual page ls(1) is missing (scripts/deps test installs it)" >&2; exit 1; }

vx_init as_pager "${1:-}"

# --- text with its attributes, cell by cell --------------------------------

# styled: each line of text with SGR sequences (git's output, or tmux's
# capture-pane -e), or with overstrike (man's), written again with every
# run of cells of the same attributes as {ATTRIBUTES|TEXT}, plain text as
# it is, blanks at the end left out. Attributes carry from line to line, as
# on a terminal. So a screen and the text it shows can be compared cell by
# cell, whatever sequences made them.
cat >"$VX_DIR/styled" <<'EOF'
#!/usr/bin/perl
use strict;
use warnings;
use open qw(:std :encoding(UTF-8));

my %state;
my @order = qw(bold dim italic underline blink reverse strike fg bg);

sub sgr {
    my @codes = split /;/, $_[0], -1;
    @codes = (0) unless @codes;
    while (@codes) {
        my $code = shift @codes;
        $code =~ s/:.*//;
        $code = 0 if $code eq '';
        if ($code == 0) { %state = () }
        elsif ($code == 1) { $state{bold} = 1 }
        elsif ($code == 2) { $state{dim} = 1 }
        elsif ($code == 3) { $state{italic} = 1 }
        elsif ($code == 4) { $state{underline} = 1 }
        elsif ($code == 5) { $state{blink} = 1 }
        elsif ($code == 7) { $state{reverse} = 1 }
        elsif ($code == 9) { $state{strike} = 1 }
        elsif ($code == 22) { delete @state{qw(bold dim)} }
        elsif ($code == 23) { delete $state{italic} }
        elsif ($code == 24) { delete $state{underline} }
        elsif ($code == 25) { delete $state{blink} }
        elsif ($code == 27) { delete $state{reverse} }
        elsif ($code == 29) { delete $state{strike} }
        elsif (($code >= 30 && $code <= 37) || ($code >= 90 && $code <= 97)) { $state{fg} = $code }
        elsif ($code == 39) { delete $state{fg} }
        elsif (($code >= 40 && $code <= 47) || ($code >= 100 && $code <= 107)) { $state{bg} = $code }
        elsif ($code == 49) { delete $state{bg} }
        elsif ($code == 38 || $code == 48) {
            my $key = $code == 38 ? 'fg' : 'bg';
            my $mode = shift(@codes) // '';
            $state{$key} = $mode eq '5' ? "5;" . (shift(@codes) // '')
                : $mode eq '2' ? "2;" . join(';', splice(@codes, 0, 3))
                : "?";
        }
    }
}

sub name {
    my %attributes = @_;
    return join ',', map { /^[fb]g$/ ? "$_=$attributes{$_}" : $_ } grep { exists $attributes{$_} } @order;
}

while (my $line = <STDIN>) {
    chomp $line;
    my @cells; # [attributes, character]
    while (length $line) {
        if ($line =~ s/^\e\[([0-9;:]*)m//) {
            sgr($1);
            next;
        }
        # A character, overstruck or not: the last one of the group shows;
        # the same one before it makes it bold, an underscore underlined.
        $line =~ s/^(.)((?:\x08.)*)//s;
        my ($first, $rest) = ($1, $2);
        my @group = ($first, map { substr $_, 1 } $rest =~ /(\x08.)/gs);
        my $shown = pop @group;
        my %attributes = %state;
        for my $before (@group) {
            if ($before eq $shown) { $attributes{bold} = 1 }
            elsif ($before eq '_') { $attributes{underline} = 1 }
        }
        push @cells, [name(%attributes), $shown eq "\e" ? '<ESC>' : $shown];
    }
    pop @cells while @cells && $cells[-1][0] eq '' && $cells[-1][1] eq ' ';
    my ($out, $run, $text) = ('', '', '');
    for my $cell (@cells, ['<end>', '']) {
        if ($cell->[0] ne $run) {
            $out .= $run eq '' ? $text : "{$run|$text}";
            ($run, $text) = ($cell->[0], '');
        }
        $text .= $cell->[1];
    }
    print "$out\n";
}
EOF
chmod +x "$VX_DIR/styled"

styled_screen() {
    vx_tmux capture-pane -p -e -t "$VX_PANE" | "$VX_DIR/styled"
}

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

# What each git command writes to a pager (in colour, with the branch names
# it adds on a terminal): NAME.txt the text, NAME.styled its attributes.
git_text() { # git_text NAME ARGS...
    local name=$1
    shift
    here_git --no-pager "$@" --decorate --color=never >"$VX_DIR/$name.txt"
    here_git --no-pager "$@" --decorate --color=always | "$VX_DIR/styled" >"$VX_DIR/$name.styled"
}
git_text log log -p
git_text show show HEAD~1
git_text oneline log --oneline
LC_ALL=C grep -qF '{fg=32|+number five}' "$VX_DIR/show.styled" ||
    vx_fail "git show gives no green line: the colour checks would see nothing"

# --- what is shown --------------------------------------------------------------

# lines FILE FIRST LAST: lines FIRST to LAST of FILE.
lines() {
    sed -n "$2,$3p" "$VX_DIR/$1"
}
length() {
    wc -l <"$VX_DIR/$1"
}

# expect_shown NAME FIRST LAST PROMPT WHAT: the screen holds lines FIRST to
# LAST of the text NAME, then PROMPT: the text, then every cell's
# attributes (a plain prompt, whatever colour the text ends in).
expect_shown() {
    local name=$1 first=$2 last=$3 prompt=$4 what=$5 expected actual
    vx_wait_screen "$(lines "$name.txt" "$first" "$last"; echo "$prompt")" "$what: the text of lines $first to $last"
    expected=$(lines "$name.styled" "$first" "$last"; echo "$prompt")
    actual=$(styled_screen)
    if [ "$actual" != "$expected" ]; then
        echo "--- expected attributes ({ATTRIBUTES|TEXT}):" >&2
        awk '{ printf "%02d|%s\n", NR - 1, $0 }' <<<"$expected" >&2
        echo "--- on the screen:" >&2
        awk '{ printf "%02d|%s\n", NR - 1, $0 }' <<<"$actual" >&2
        vx_fail "$what: the attributes of lines $first to $last"
    fi
}

# expect_pages NAME FIRST WHAT: from line FIRST of the text NAME to its end,
# one space a screen: each screen cleared and holding the next 24 lines with
# the prompt under them, the last with the end mark. The first of these
# screens must already be shown.
expect_pages() {
    local name=$1 first=$2 what=$3 total last
    total=$(length "$name.txt")
    while [ "$first" -le "$total" ]; do
        last=$((first + 23))
        if [ "$last" -lt "$total" ]; then
            expect_shown "$name" "$first" "$last" --stdin-- "$what"
            vx_keys Space
        elif [ "$last" -gt "$total" ]; then
            expect_shown "$name" "$first" "$total" "--stdin [EOF]--" "$what"
        else
            # The text ends with the screen: the pager learns it at the next.
            expect_shown "$name" "$first" "$last" --stdin-- "$what"
            vx_keys Space
            vx_wait_screen "--stdin [EOF]--" "$what: the end mark alone after a full last screen"
        fi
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

vx_say "GIT_PAGER=vellix git log -p: the first 24 lines of the log in git's colours, and --stdin--"
total=$(length log.txt)
[ "$total" -gt 64 ] || vx_fail "the log is $total lines long, too short for the keys below"
vx_line 'GIT_PAGER=vellix run log git -C repo log -p 2>log.err'
expect_shown log 1 24 --stdin-- "the first screen of git log -p"

vx_say "Enter: one more line; 3 and Enter: three; h: half a screen"
vx_keys Enter
expect_shown log 2 25 --stdin-- "the screen after Enter"
vx_keys 3 Enter
expect_shown log 26 28 --stdin-- "the screen after 3 and Enter"
vx_keys h
expect_shown log 26 40 --stdin-- "the screen after h"

vx_say "space to the end: every line of the log, then --stdin [EOF]--; q ends git too"
vx_keys Space
expect_pages log 41 "git log -p"
vx_keys q
expect_quiet log

vx_say "git config core.pager vellix: git log -p, q on the first screen ends git quietly"
vx_clear
here_git config core.pager vellix
vx_line 'run core git -C repo log -p 2>core.err'
expect_shown log 1 24 --stdin-- "the first screen of git log -p through core.pager"
vx_keys q
expect_quiet core

vx_say "core.pager, a log shorter than a screen: its lines, --stdin [EOF]--, and space ends it"
vx_clear
vx_line 'run short git -C repo log --oneline 2>short.err'
expect_shown oneline 1 "$(length oneline.txt)" "--stdin [EOF]--" "git log --oneline through core.pager"
vx_keys Space
expect_quiet short
here_git config --unset core.pager

vx_say "PAGER=vellix: git show takes it when neither GIT_PAGER nor core.pager is set; red and green lines"
vx_clear
vx_line 'PAGER=vellix run show git -C repo show HEAD~1 2>show.err'
expect_pages show 1 "git show"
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
LC_ALL=C grep -q $'\b' "$VX_DIR/man.raw" || vx_fail "man gave no overstrike: the bold and underline checks would see nothing"
# The text a reader sees, each overstruck character once; its attributes.
perl -CSD -pe 's/.\x08//g' <"$VX_DIR/man.raw" >"$VX_DIR/man.txt"
"$VX_DIR/styled" <"$VX_DIR/man.raw" >"$VX_DIR/man.styled"
grep -qF '{bold|NAME}' "$VX_DIR/man.styled" && grep -qF '{underline|FILE}' "$VX_DIR/man.styled" ||
    vx_fail "man's overstrike is not bold NAME and underlined FILE: $(head -n 8 "$VX_DIR/man.styled")"
[ "$(perl -CSD -ne 'chomp; $m = length if length > $m; END { print $m + 0 }' "$VX_DIR/man.txt")" -le 79 ] ||
    vx_fail "man laid the page out wider than 79 columns: the screens below would fold it"

vx_say "MANPAGER=vellix man ls: every line of the page to the end, bold and underlined where man put it"
vx_clear
vx_line 'MANPAGER=vellix run man man ls 2>man.err'
expect_pages man 1 "man ls"
vx_keys q
expect_quiet man

vx_say "PAGER=vellix man ls: man takes PAGER when MANPAGER is unset; q on the first screen"
vx_clear
vx_line 'PAGER=vellix run manp man ls 2>manp.err'
expect_shown man 1 24 --stdin-- "the first screen of man ls through PAGER"
vx_keys q
expect_quiet manp

echo "PASS: vellix as the pager of git and man"
