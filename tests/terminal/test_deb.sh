#!/usr/bin/env bash
# Install and the Debian package, made the way a user makes them: a fresh
# build from the sources, cmake --install into a prefix, cpack -G DEB, the
# package checked by lintian (no error, no warning), then unpacked with
# dpkg -x into a temporary root and its pager run there in a real terminal
# (tmux, 80x25).
# $1 (the binary of the calling build) is not used: the package must stand on
# its own build, so a fault in the install rules cannot hide behind it.
set -uo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)

die() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in cmake cpack dpkg dpkg-deb dpkg-shlibdeps lintian man tmux; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/deps test installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vellix-deb.XXXXXX")
socket=vellix-deb-$$
cleanup() {
    local path
    path=$(tmux -L "$socket" display-message -p '#{socket_path}' 2>/dev/null) || path=
    tmux -L "$socket" kill-server 2>/dev/null
    # The server leaves its socket file behind.
    [ -n "$path" ] && rm -f "$path"
    rm -rf "$work"
}
trap cleanup EXIT

version=$(sed -n 's/^project(vellix VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || die "no version found in CMakeLists.txt"

# --- the package ---------------------------------------------------------

build=$work/build
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELLIX_TESTS=OFF >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; die "configure failed"; }
cmake --build "$build" -j"$(nproc)" --target vellix >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; die "build failed"; }
# The plain install first: the same rules the package is made from.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; die "cmake --install failed"; }
[ -x "$prefix/bin/vellix" ] || die "cmake --install put no executable bin/vellix under the prefix"
[ -f "$prefix/share/man/man1/vellix.1.gz" ] || die "cmake --install put no share/man/man1/vellix.1.gz under the prefix"
# Debian's own files (copyright, changelog.Debian.gz) are for the package only.
[ ! -e "$prefix/share/doc" ] || die "cmake --install put Debian's files under the prefix: $(find "$prefix/share/doc")"

(cd "$build" && cpack -G DEB) >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; die "cpack -G DEB failed"; }

debs=("$build"/vellix_"$version"-*_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    die "expected one vellix_${version}-REVISION_*.deb in the build, found: ${debs[*]}"
fi
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vellix ] || die "Package is '$(field Package)'"
# The build's version with a Debian revision, as the changelog has it.
package_version=$(field Version)
case $package_version in
    "$version"-[1-9]*) ;;
    *) die "Version is '$package_version', the build says $version (and a Debian revision after it)" ;;
esac
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || die "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || die "no Maintainer"
# A real description: a summary line and a longer text under it.
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 3 ] || die "the description is too thin: $description"
# The dependencies come from dpkg-shlibdeps: the C runtime, with a version
# (the C++ runtime is linked in, to keep the pager small in memory).
depends=$(field Depends)
has_versioned_dependency() { # has_versioned_dependency LIBRARY
    local entry
    while read -r entry; do
        case $entry in "$1 (>= "*")") return 0 ;; esac
    done < <(tr ',' '\n' <<<"$depends")
    return 1
}
for library in libc6; do
    has_versioned_dependency "$library" || die "Depends lacks $library: '$depends'"
done

root=$work/root
dpkg -x "$deb" "$root" || die "dpkg -x failed"
[ -x "$root/usr/bin/vellix" ] || die "the package has no executable usr/bin/vellix"
[ -f "$root/usr/share/man/man1/vellix.1.gz" ] || die "the package has no usr/share/man/man1/vellix.1.gz"
[ "$(MANPATH=$root/usr/share/man man -w vellix 2>/dev/null)" = "$root/usr/share/man/man1/vellix.1.gz" ] ||
    die "man does not find the packaged page"
MANPATH=$root/usr/share/man MANWIDTH=80 man vellix 2>/dev/null | grep -F "Vellix v$version" >/dev/null ||
    die "man cannot read the packaged page"

# The newest changelog entry is this package's version: lintian does not
# compare the two.
doc=$root/usr/share/doc/vellix
[ -f "$doc/changelog.Debian.gz" ] || die "the package has no changelog.Debian.gz"
newest=$(gzip -dc "$doc/changelog.Debian.gz" | head -n 1)
case $newest in
    "vellix ($package_version) "*) ;;
    *) die "the newest changelog entry is '$newest', the package is $package_version" ;;
esac

# The copyright file's licence is the repository's LICENSE, word for word.
[ -f "$doc/copyright" ] || die "the package has no usr/share/doc/vellix/copyright"
licence=$(awk '
    /^License: Expat$/ { n++; next }
    n == 2 && /^ / { line = substr($0, 2); print (line == "." ? "" : line) }
    n == 2 && !/^ / { exit }
' "$doc/copyright")
upstream=$(awk 'body { print } /^Copyright \(c\)/ { getline; body = 1 }' "$source_dir/LICENSE")
[ -n "$licence" ] && [ "$licence" = "$upstream" ] ||
    die "the licence text of the copyright file is not that of LICENSE:"$'\n'"$licence"
head -n 1 "$doc/copyright" | grep -F "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    >/dev/null || die "the copyright file is not in the machine-readable format"

# Debian's checker: no error and no warning (overrides, each with its
# reason, are in usr/share/lintian/overrides/vellix). Its output is shown
# either way, informational tags and overrides included.
lintian --display-info --show-overrides "$deb" >"$work/lintian" 2>&1
lintian_status=$?
sed 's/^/lintian: /' "$work/lintian"
if [ $lintian_status -ne 0 ] || grep -E '^[EW]: ' "$work/lintian" >/dev/null; then
    die "lintian reports errors or warnings (status $lintian_status)"
fi

# --- the packaged pager in a terminal ----------------------------------------

cat >"$work/tmux.conf" <<'EOF'
set -g status off
set -g remain-on-exit on
EOF
tm() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
screen() { tm capture-pane -p -t pager; }
row() { screen | sed -n "$(($1 + 1))p"; }

# wait_for_row ROW TEXT: until screen row ROW (from 0) reads exactly TEXT.
wait_for_row() {
    local deadline=$((SECONDS + 15))
    while [ "$(row "$1")" != "$2" ]; do
        if [ $SECONDS -ge $deadline ]; then
            echo "--- screen:" >&2
            screen >&2
            die "row $1 never read '$2'"
        fi
        sleep 0.05
    done
}

# wait_dead: until the pager has ended; prints its exit status. The shell
# around it writes the status to a file: tmux's own record of a pane's status
# can lag behind the process's end under load.
wait_dead() {
    local deadline=$((SECONDS + 15))
    until [ -s "$work/status" ]; do
        [ $SECONDS -lt $deadline ] || { screen >&2; die "the pager did not end"; }
        sleep 0.05
    done
    cat "$work/status"
}

seq -f 'line %g of the small file' 1 30 >"$work/small.txt"

unset TMUX
tm new-session -d -s pager -x 80 -y 25 -c "$work" \
    "env -u COMSPEC $(printf %q "$root/usr/bin/vellix") small.txt; echo \$? >status.tmp; mv status.tmp status" ||
    die "tmux did not start"
[ "$(tm display-message -p -t pager '#{pane_width}x#{pane_height}')" = 80x25 ] ||
    die "the terminal is not 80x25"

# The first screen: the first 24 lines, then the prompt on the 25th.
wait_for_row 24 "--small.txt--"
expected=$(seq -f 'line %g of the small file' 1 24; echo "--small.txt--")
[ "$(screen)" = "$expected" ] || { screen >&2; die "the first screen is not the file's first 24 lines and the prompt"; }

tm send-keys -t pager v
wait_for_row 24 "Vellix v$version"

tm send-keys -t pager q
status=$(wait_dead)
[ "$status" = 0 ] || die "q ended the pager with status $status"

echo "package $(basename "$deb"): Depends: $depends; pages in a terminal"
