#!/usr/bin/env bash
# Long files in a real terminal, read far past their start: screens far
# in, back to the start and far in again, the next file of the list and
# back to the first, each screen compared whole, so a block read twice,
# lost or shown from the wrong file shows as a different screen;
# then every line of a file paged to the end twice over into a file.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init long_files "${1:-}"

first='line %g of the first file, with words to make it longer'
second='row %g of the second one'
seq -f "$first" 1 60000 >"$VX_DIR/first.txt"   # 3.4 MB
seq -f "$second" 1 100000 >"$VX_DIR/second.txt" # 3.0 MB

# screen FORMAT FIRST NAME: 24 lines from FIRST on, then the prompt.
screen() {
    vx_lines "$2" $(($2 + 23)) "$1"
    echo "--$3--"
}

vx_line 'run long vellix first.txt second.txt'
vx_wait_screen "$(screen "$first" 1 first.txt)" "the first screen"

vx_say "999 then space, twice: screens 1000 and 1999"
vx_type 999
vx_keys Space
vx_wait_screen "$(screen "$first" 23977 first.txt)" "screen 1000 of the first file"
vx_type 999
vx_keys Space
vx_wait_screen "$(screen "$first" 47953 first.txt)" "screen 1999 of the first file"

vx_say "r, then 500 screens: the start again, and far in again"
vx_keys r
vx_wait_screen "$(screen "$first" 1 first.txt)" "the first screen again"
vx_type 500
vx_keys Space
vx_wait_screen "$(screen "$first" 12001 first.txt)" "screen 501 of the first file"

vx_say "n: the second file, far in, then p: the first file's start and far in"
vx_keys n
vx_wait_screen "$(screen "$second" 1 second.txt)" "the second file's first screen"
vx_type 999
vx_keys Space
vx_wait_screen "$(screen "$second" 23977 second.txt)" "screen 1000 of the second file"
vx_type 999
vx_keys Space
vx_type 999
vx_keys Space
vx_wait_screen "$(screen "$second" 71929 second.txt)" "screen 2998 of the second file"
vx_keys p
vx_wait_screen "$(screen "$first" 1 first.txt)" "the first file's first screen after p"
vx_type 999
vx_keys Space
vx_wait_screen "$(screen "$first" 23977 first.txt)" "screen 1000 of the first file after p"

vx_keys q
vx_expect_status long 0
vx_expect_restored long

vx_say "standard output a file: every line of 1000 screens, then of the whole file again after r"
vx_clear
vx_line "run whole sh -c 'exec vellix first.txt >whole.txt'"
vx_wait_screen "" "an empty screen: cleared on the terminal, the text in the file"
vx_type "999 r999 999 999 q"
vx_expect_status whole 0
# Each line as the terminal would keep it: the prompts, erased by a CR and
# spaces, come before a line on the same row.
sed 's/\r$//; s/.*\r//' "$VX_DIR/whole.txt" | head -n 84000 >"$VX_DIR/whole.lines"
{
    head -n 24000 "$VX_DIR/first.txt"
    cat "$VX_DIR/first.txt"
} >"$VX_DIR/whole.expected"
cmp -s "$VX_DIR/whole.expected" "$VX_DIR/whole.lines" ||
    vx_fail "standard output holds other lines: $(cmp "$VX_DIR/whole.expected" "$VX_DIR/whole.lines" 2>&1 || :)"

echo "PASS: long files, far in and back"
