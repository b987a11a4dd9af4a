#!/usr/bin/env bash
# The manual page: it formats without a single warning, man-db can read its
# NAME line, it carries the version the build makes, and it keeps every
# section and every key a reader looks for.
# $1 (the built binary) is not needed: the page is checked from the sources.
set -uo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
page=$source_dir/doc/vellix.1
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

need() {
    command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (scripts/deps test installs it)" >&2; exit 1; }
}
need groff
need man
need lexgrog
need col

[ -f "$page" ] || { echo "FAIL: $page does not exist" >&2; exit 1; }

# Both formatters a user meets, with every warning turned on: any output on
# standard error is a fault (a misspelt macro, an unknown escape, a line that
# cannot be broken, ...).
warnings=$(groff -man -ww -z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "groff -man -ww -z warns:"$'\n'"$warnings"

rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"${TMPDIR:-/tmp}/vellix-man-warnings.$$" | col -b)
warnings=$(cat "${TMPDIR:-/tmp}/vellix-man-warnings.$$")
rm -f "${TMPDIR:-/tmp}/vellix-man-warnings.$$"
[ -z "$warnings" ] || fail "man --warnings warns:"$'\n'"$warnings"
[ -n "$rendered" ] || fail "man rendered nothing"

# whatis and apropos only find the page when mandb can parse its NAME line.
whatis_line=$(lexgrog "$page" 2>&1) || fail "lexgrog cannot parse the NAME section: $whatis_line"
case $whatis_line in
    *'"vellix - '*) ;;
    *) fail "NAME line is not 'vellix - ...': $whatis_line" ;;
esac

# The page must not drift from the version the build stamps on the binary.
version=$(sed -n 's/^project(vellix VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no version found in CMakeLists.txt"
th_line=$(grep -m1 '^\.TH ' "$page")
case $th_line in
    '.TH VELLIX 1 '*"\"Vellix $version\""*) ;;
    *) fail ".TH does not name Vellix $version: $th_line" ;;
esac
grep -q "Vellix v$version" <<<"$rendered" || fail "the v key's text 'Vellix v$version' is not on the page"

# section_text NAME: the rendered body of one top-level section.
section_text() {
    awk -v name="$1" '
        /^[A-Z]/ { inside = ($0 == name); next }
        inside { print }
    ' <<<"$rendered"
}

for section in NAME SYNOPSIS DESCRIPTION KEYS "HOW TEXT IS READ AND SHOWN" \
    ENVIRONMENT "EXIT STATUS" EXAMPLES; do
    [ -n "$(section_text "$section")" ] || fail "section $section is missing or empty"
done

# Every key of the prompt's key table is a tagged entry of KEYS: the tag
# starts a line at the paragraph indent and ends at a blank or the line end.
keys=$(section_text KEYS)
for tag in "space" "Enter, Ctrl-J" "h, H" "0 to 9" "Backspace" "Ctrl-G" \
    "r, R" "n, N" "p, P" "f, F" "!" "e, E" "?" "v, V" "q, Q"; do
    awk -v tag="$tag" '
        substr($0, 1, 7 + length(tag)) == "       " tag {
            rest = substr($0, 8 + length(tag))
            if (rest == "" || rest ~ /^ /) found = 1
        }
        END { exit !found }
    ' <<<"$keys" || fail "KEYS has no entry for '$tag'"
done

# What the reader of each section must find there.
check_words() { # check_words SECTION WORD...
    local section=$1 body word
    shift
    body=$(section_text "$section" | tr -s ' \n\t' ' ')
    for word in "$@"; do
        grep -qF -- "$word" <<<"$body" || fail "$section does not mention '$word'"
    done
}
check_words ENVIRONMENT COMSPEC SHELL /bin/sh EDITOR VISUAL PATH editor vi \
    "Push not successful, DOS error code = n"
check_words "EXIT STATUS" 0 255 130 128+n "TOO MANY ARGS" SIGTERM
check_words "HOW TEXT IS READ AND SHOWN" "CR LF" Ctrl-Z NUL 79 TAB "code page 437" UTF-8

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "manual page: clean"
