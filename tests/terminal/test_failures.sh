#!/usr/bin/env bash
# Failures told as they are, in a real terminal. Output that cannot be
# written ends the pager with the fatal report and its cause, status 255
# (or by the signal the failure brings, when that is not ignored), the
# terminal put back; a document whose reading fails says so at the prompt;
# running out of descriptors is told as such; and in a UTF-8 locale a name
# that cannot be opened is told with its cause (the C locale keeps the
# PC's text).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vx_init failures "${1:-}"

seq -f 'line %g of a' 1 100 >"$VX_DIR/a.txt"
seq -f 'line %g of b' 1 5 >"$VX_DIR/b.txt"
# 3,000 lines of 70 characters: far more than 1 KiB, or a pipe's buffer.
perl -e 'printf "%069d\n", $_ for 1 .. 3000' >"$VX_DIR/big.txt"

# A pipe whose reader is gone, as standard output: `noreader IGNORE ...` runs
# the program on it with SIGPIPE ignored, `noreader DEFAULT ...` without.
cat >"$VX_DIR/noreader" <<'EOF'
#!/usr/bin/perl
$SIG{PIPE} = shift;
pipe(my $r, my $w) or die "pipe: $!";
close $r;
open(STDOUT, ">&", $w) or die "dup: $!";
close $w;
exec @ARGV or die "exec: $!";
EOF
chmod +x "$VX_DIR/noreader"

# fails_with ID COMMAND CAUSE [KEYS]: COMMAND runs the pager, whose output
# cannot be written; KEYS (after the first clear) make it write. It ends
# with 255 and "Could not write to standard output: CAUSE", the terminal
# put back.
fails_with() {
    local id=$1 command=$2 cause=$3 keys=${4-q}
    vx_clear
    vx_line "run $id $command"
    vx_pid "$id" >/dev/null
    [ -z "$keys" ] || vx_keys $keys
    vx_expect_status "$id" 255
    vx_expect_restored "$id"
    vx_wait_text "ABORT:- Could not write to standard output: $cause"
}

vx_say "standard output on /dev/full: the disk-full cause, 255"
fails_with full "sh -c 'exec vellix a.txt >/dev/full'" "No space left on device"

vx_say "standard output on /dev/full, written while paging (999 screens): the same"
fails_with full_paging "sh -c 'exec vellix big.txt >/dev/full'" "No space left on device" "9 9 9 Space"

vx_say "standard output a pipe whose reader is gone, SIGPIPE ignored: the broken pipe, 255"
fails_with pipe_ignored "./noreader IGNORE vellix a.txt" "Broken pipe"

vx_say "the same with SIGPIPE at its default: the signal ends the pager, 141, the terminal put back"
vx_clear
vx_line "run pipe_default ./noreader DEFAULT vellix a.txt"
vx_pid pipe_default >/dev/null
vx_keys q
vx_expect_status pipe_default 141
vx_expect_restored pipe_default

vx_say "past ulimit -f with SIGXFSZ ignored: the file is too large, 255"
fails_with fsize_ignored "bash -c 'ulimit -f 1; trap \"\" XFSZ; exec vellix big.txt >out.txt'" "File too large"

vx_say "past ulimit -f with SIGXFSZ at its default: the signal ends the pager, 153, the terminal put back"
vx_clear
vx_line "run fsize_default bash -c 'ulimit -c 0 -f 1; exec vellix big.txt >out.txt'"
vx_pid fsize_default >/dev/null
vx_keys q
vx_expect_status fsize_default 153
vx_expect_restored fsize_default

vx_say "standard output open for reading only, /dev/null: a bad descriptor, 255"
fails_with read_only "sh -c 'exec vellix a.txt 1</dev/null'" "Bad file descriptor"

vx_say "standard output the terminal, open for reading only: the first screen cannot be shown, 255"
fails_with read_only_tty "sh -c 'exec vellix a.txt 1</dev/tty'" "Bad file descriptor" ""

vx_say "a document whose reading fails (/proc/self/mem): the cause at the prompt, then the next file"
vx_clear
vx_line 'run mem vellix /proc/self/mem b.txt'
vx_wait_screen "--/proc/self/mem [read error: Input/output error]--" "the read error at the prompt"
vx_keys Space
vx_wait_screen "$(vx_lines 1 5 'line %g of b'; echo "--b.txt [EOF]--")" "the next file after the read error"
vx_keys q
vx_expect_status mem 0
vx_expect_restored mem

# Out of descriptors. The pager needs the terminal, then two for its signal
# pipe, then one for each document. (The terminal itself cannot be kept
# from it this way: the loader of the C library needs the same descriptor
# first. The scripted machine's tests have that case.)
vx_say "no room for the signal pipe: the pager still pages, and Ctrl-C still ends it, 130"
vx_clear
vx_line "run nofile_pipe bash -c 'ulimit -n 5; exec vellix a.txt'"
vx_wait_row 24 "--a.txt--"
vx_keys Space
vx_wait_row 24 "--a.txt--"
vx_wait_row 0 "line 25 of a"
vx_keys C-c
vx_expect_status nofile_pipe 130
vx_expect_restored nofile_pipe

vx_say "no descriptor left for the first document: told as such"
vx_clear
vx_line "run nofile_doc bash -c 'ulimit -n 6; exec vellix a.txt'"
vx_expect_status nofile_doc 255
vx_expect_restored nofile_doc
vx_wait_text "ABORT:- Could not open file a.txt: Too many open files."

vx_say "no descriptor left for a file opened by f: told as such at the prompt, the pager goes on"
vx_clear
vx_line "run nofile_f bash -c 'ulimit -n 7; exec vellix a.txt'"
vx_wait_row 24 "--a.txt--"
vx_keys f
vx_line b.txt
vx_wait_cursor_row "Could not open b.txt: Too many open files."
vx_keys q
vx_expect_status nofile_f 0
vx_expect_restored nofile_f

# A name that cannot be opened: in a UTF-8 locale with its cause, in the
# system's words; in the C locale the PC's text, byte for byte. Root reads
# any file whatever its mode: as root the pager runs without the power to
# pass over a file's permissions, so that one refuses it as it would refuse
# anyone else.
as_anyone=()
if [ "$(id -u)" = 0 ]; then
    as_anyone=(setpriv --bounding-set=-dac_override,-dac_read_search)
    "${as_anyone[@]}" true || vx_fail "setpriv cannot drop root's power over permissions here"
fi
mkdir "$VX_DIR/folder"
for locale in C.UTF-8 C; do
    # told MESSAGE CAUSE: the report's message as the locale has it.
    told() { if [ $locale = C ]; then echo "$1."; else echo "$1: $2."; fi; }

    vx_say "$locale: a missing name at start-up"
    id=open_${locale/.UTF-8/_utf8}_1
    vx_clear
    vx_line "run $id env LANG=$locale ${as_anyone[*]} vellix nosuch"
    vx_expect_status $id 255
    vx_wait_text "ABORT:- $(told 'Could not open file nosuch' 'No such file or directory')"

    vx_say "$locale: n to a directory"
    id=open_${locale/.UTF-8/_utf8}_2
    vx_clear
    vx_line "run $id env LANG=$locale ${as_anyone[*]} vellix b.txt folder"
    vx_wait_row 5 "--b.txt [EOF]--"
    vx_keys n
    vx_expect_status $id 255
    vx_wait_text "ABORT:- $(told 'Could not open file folder' 'Is a directory')"

    vx_say "$locale: p to a file a command made unreadable"
    id=open_${locale/.UTF-8/_utf8}_3
    cp "$VX_DIR/b.txt" "$VX_DIR/c.txt"
    vx_clear
    vx_line "run $id env LANG=$locale ${as_anyone[*]} vellix c.txt b.txt"
    vx_wait_row 5 "--c.txt [EOF]--"
    vx_keys n
    vx_wait_row 5 "--b.txt [EOF]--"
    vx_keys '!'
    vx_line 'chmod 000 c.txt'
    vx_wait_text "Returning to vellix..."
    vx_keys p
    vx_expect_status $id 255
    vx_wait_text "ABORT:- $(told 'Could not open file c.txt' 'Permission denied')"
    rm -f "$VX_DIR/c.txt"

    vx_say "$locale: reopened after a command that removed it"
    id=open_${locale/.UTF-8/_utf8}_4
    cp "$VX_DIR/b.txt" "$VX_DIR/d.txt"
    vx_clear
    vx_line "run $id env LANG=$locale ${as_anyone[*]} vellix d.txt"
    vx_wait_row 5 "--d.txt [EOF]--"
    vx_keys '!'
    vx_line 'rm d.txt'
    vx_expect_status $id 255
    vx_expect_restored $id
    vx_wait_text "ABORT:- $(told 'Unable to reopen file after push to DOS' 'No such file or directory')"
done

echo "PASS: failures told as they are"
