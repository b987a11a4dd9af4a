#!/usr/bin/env bash
# Documents no one writes on purpose: an ELF binary, random bytes, nothing
# but NUL bytes, a 20 MB line without a newline, text whose lines end in CR
# alone, /dev/null and a directory (as a name and as standard input), a name
# that does not exist. Each one ends in a screen the pager means to show, a
# message, or the fatal report; never a crash, a wait for nothing, a
# sequence of the document acting on the terminal, or a terminal left raw.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init hostile "${1:-}"

# A title of our own, which a sequence of a document would change.
title=vx-hostile
vx_tmux select-pane -t "$VX_PANE" -T "$title"

# until_end_mark ID NAME: display commands until the prompt carries the
# end mark (a document may end early at a Ctrl-Z), then space ends the run.
until_end_mark() {
    local id=$1 name=$2
    vx_wait_joined "--$name"
    if ! vx_joined_has "--$name [EOF]--"; then
        vx_keys 9 9 9 Space
        vx_wait_joined "--$name [EOF]--"
    fi
    vx_keys Space
    vx_expect_status "$id" 0
    vx_expect_restored "$id"
}

# A generator of its own, so the bytes are the same on every machine.
random_bytes() {
    perl -e '
        my ($seed, $count, $keep_ctrl_z) = @ARGV;
        my $x = $seed;
        binmode STDOUT;
        for (1 .. $count) {
            $x ^= ($x << 13) & 0xFFFFFFFF;
            $x ^= $x >> 17;
            $x ^= ($x << 5) & 0xFFFFFFFF;
            my $byte = $x & 0xFF;
            $byte = 0x5A if $byte == 0x1A && !$keep_ctrl_z;
            print chr $byte;
        }' "$@"
}

# --- binaries ------------------------------------------------------------------

cp /bin/true "$VX_DIR/true.bin"
random_bytes 12345 65536 1 >"$VX_DIR/random.bin"
random_bytes 4242 65536 0 >"$VX_DIR/random-no-ctrl-z.bin"

vx_say "an ELF binary: glyphs up to its first Ctrl-Z, then the end mark; space ends with 0"
vx_raw_start elf
vx_line 'run elf vellix true.bin'
until_end_mark elf true.bin
vx_raw_check elf
vx_untouched "$title" buffers

vx_say "random bytes (one seed): the same, through to their first Ctrl-Z"
vx_clear
vx_raw_start random
vx_line 'run random vellix random.bin'
until_end_mark random random.bin
vx_raw_check random
vx_untouched "$title" buffers

vx_say "64 KiB of random bytes with no Ctrl-Z: every screen of them, then the end mark"
vx_clear
vx_raw_start whole
vx_line 'run whole vellix random-no-ctrl-z.bin'
until_end_mark whole random-no-ctrl-z.bin
vx_raw_check whole
vx_untouched "$title" buffers

# --- NUL bytes, one endless line, CR alone ---------------------------------------

head -c 1048576 /dev/zero >"$VX_DIR/nul.bin"

vx_say "1 MiB of NUL bytes: nothing is shown, the end mark at once on a cleared screen"
vx_clear
vx_line 'run nul vellix nul.bin'
vx_wait_screen "--nul.bin [EOF]--" "the screen of a file of NUL bytes"
vx_keys Space
vx_expect_status nul 0
vx_expect_restored nul

# 20,000,000 digits in a row: screen row r (from 0) of the line starts at
# byte 79 r, with the digit (79 r) mod 10.
perl -e 'print "0123456789" x 2000000' >"$VX_DIR/long.txt"
rows_of_the_line() {
    local row
    for ((row = $1; row <= $2; row++)); do
        local start=$((row * 79 % 10))
        local digits=0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890
        echo "${digits:start:79}"
    done
}

vx_say "a 20 MB line with no newline: 79 columns a row, 24 rows a screen"
vx_clear
vx_line 'run long vellix long.txt'
vx_wait_screen "$(rows_of_the_line 0 23; echo "--long.txt--")" "the first screen of the 20 MB line"
vx_keys Space
vx_wait_screen "$(rows_of_the_line 24 47; echo "--long.txt--")" "the second screen of the line"
vx_keys Space
vx_wait_screen "$(rows_of_the_line 48 71; echo "--long.txt--")" "the third screen of the line"

vx_say "100 screens further into the line, then q: the pager ends at once, status 0"
vx_keys 1 0 0 Space
vx_wait_screen "$(rows_of_the_line 2448 2471; echo "--long.txt--")" "the screen 100 screens on"
vx_keys q
vx_expect_status long 0
vx_expect_restored long

vx_say "CR alone ends no line and hides nothing: it shows as its glyph; the prompt has a line of its own"
vx_clear
printf 'first line\rsecond\rX' >"$VX_DIR/cr.txt"
vx_line 'run cr vellix cr.txt'
vx_wait_screen "$(printf 'first line\u266asecond\u266aX\n--cr.txt [EOF]--')" "the screen of a short CR-only file"
vx_keys Space
vx_expect_status cr 0
vx_expect_restored cr

vx_say "BS over a word hides nothing: each shows as its glyph; overstrike stays bold"
vx_clear
printf 'secret\b\b\b\b\b\bpublic b\bbold\n' >"$VX_DIR/bs.txt"
vx_line 'run bs vellix bs.txt'
vx_wait_screen "$(printf 'secret\u25d8\u25d8\u25d8\u25d8\u25d8\u25d8public bold\n--bs.txt [EOF]--')" "the screen of BS over a word"
vx_keys q
vx_expect_status bs 0
vx_expect_restored bs

# Lines of 78 characters and a CR fill the 79 counted columns: each goes on
# a row of its own, the CR taking the cursor back first. After the last CR
# the prompt starts at column 0 of the last row.
letters=ABCDEFGHIJKLMNOPQRSTUVWXYZabcd
cr_row() { printf "%078d" 0 | tr 0 "${letters:$1:1}"; }
for ((i = 0; i < 30; i++)); do
    printf '%s\r' "$(cr_row "$i")"
done >"$VX_DIR/cr78.txt"

vx_say "CR-only lines of 78 characters, in the C locale: one a row; at the end the prompt overwrites the last row's start"
vx_clear
vx_line 'LC_ALL=C run cr78 vellix cr78.txt'
vx_wait_screen "$(for ((i = 0; i < 24; i++)); do cr_row "$i"; echo; done; echo "--cr78.txt--")" \
    "the first screen of the CR-only file"
vx_keys Space
last=$(cr_row 29)
vx_wait_screen "$(for ((i = 24; i < 29; i++)); do cr_row "$i"; echo; done; echo "--cr78.txt [EOF]--${last:18}")" \
    "the rest of the CR-only file and the prompt over the last row"
vx_keys Space
vx_expect_status cr78 0
vx_expect_restored cr78

vx_say "the same in a UTF-8 locale, where a lone CR shows as its glyph: each line and its glyph a row, the prompt a row of its own"
vx_clear
vx_line 'run cr78u vellix cr78.txt'
vx_wait_screen "$(for ((i = 0; i < 24; i++)); do printf '%s\u266a\n' "$(cr_row "$i")"; done; echo "--cr78.txt--")" \
    "the CR-only file, every line on a row of its own"
vx_keys Space
vx_wait_screen "$(for ((i = 24; i < 30; i++)); do printf '%s\u266a\n' "$(cr_row "$i")"; done; echo "--cr78.txt [EOF]--")" \
    "the rest of the CR-only file, then the prompt"
vx_keys Space
vx_expect_status cr78u 0
vx_expect_restored cr78u

# --- devices, a directory, a missing name ------------------------------------------

vx_say "/dev/null as a name: an empty document, the end mark at once; space ends with 0"
vx_clear
vx_line 'run null_name vellix /dev/null'
vx_wait_screen "--/dev/null [EOF]--" "the screen of /dev/null"
vx_keys Space
vx_expect_status null_name 0
vx_expect_restored null_name

vx_say "/dev/null as standard input: --stdin [EOF]--; q ends with 0"
vx_clear
vx_line 'run null_stdin vellix </dev/null'
vx_wait_screen "--stdin [EOF]--" "the screen of standard input from /dev/null"
vx_keys q
vx_expect_status null_stdin 0
vx_expect_restored null_stdin

mkdir "$VX_DIR/folder"

vx_say "a directory as a name: the fatal report, status 255, the screen not cleared"
vx_clear
vx_line 'run dir_name vellix folder'
vx_expect_status dir_name 255
vx_expect_restored dir_name
vx_wait_text "ABORT:- Could not open file folder: Is a directory."
[ "$(vx_row 0)" = 'vx$ run dir_name vellix folder' ] || vx_fail "the screen was cleared before the report"

vx_say "the terminal as a name: refused (its text would be the keys), status 255"
vx_clear
vx_line 'run tty_name vellix /dev/tty'
vx_expect_status tty_name 255
vx_expect_restored tty_name
vx_wait_text "ABORT:- Could not open file /dev/tty: Device or resource busy."

vx_say "a directory as standard input: reading it fails, which ends the data and is said in the prompt"
vx_clear
vx_line 'run dir_stdin vellix <folder'
vx_wait_screen "--stdin [read error: Is a directory]--" "the screen of standard input from a directory"
vx_keys Space
vx_expect_status dir_stdin 0
vx_expect_restored dir_stdin

vx_say "a missing name after a good one: the first is paged, n gives the fatal report, 255"
vx_clear
echo "the only line" >"$VX_DIR/one.txt"
vx_line 'run missing vellix one.txt no-such-file'
vx_wait_screen "$(echo "the only line"; echo "--one.txt [EOF]--")" "the screen of one.txt"
vx_keys n
vx_expect_status missing 255
vx_expect_restored missing
vx_wait_text "ABORT:- Could not open file no-such-file: No such file or directory."
vx_untouched "$title" buffers

echo "PASS: binaries, NUL bytes, an endless line, CR-only text, devices and a directory"
