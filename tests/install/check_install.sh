#!/usr/bin/env bash
# Installs the built tree into a staging root, as a package build does with
# DESTDIR and the prefix /usr, and checks what lands there: exactly the
# program, its manual page and the desktop's entry, icon and metadata, each in
# its place, and a page that man renders without a warning.
#
# check_install.sh CMAKE BINARY_DIR WORK_DIR PROGRAM PROGRAM_DIR MAN_DIR COMPRESSED PAGE VERSION
#                  DATA_DIR METAINFO_ID [MAN]
#   PROGRAM_DIR, MAN_DIR  install folders as configured, relative to the prefix or absolute
#   COMPRESSED            ON when the page is installed as tilkicano.6.gz
#   PAGE                  the manual page in the source tree; the desktop files are beside it
#                         in ../desktop
#   DATA_DIR              the shared data folder as configured (share)
#   METAINFO_ID           the component id, the name of the installed metadata file
#   MAN                   the man program; empty when none was found, which fails the test
set -euo pipefail

cmake=$1 binary_dir=$2 work=$3 program=$4 program_dir=$5 man_dir=$6
compressed=$7 page=$8 version=$9 data_dir=${10} metainfo_id=${11} man=${12:-}
desktop_sources=$(dirname "$page")/../desktop

fail() { echo "FAIL: $*" >&2; exit 1; }

root=$work/root
rm -rf "$work"
mkdir -p "$work"

DESTDIR=$root "$cmake" --install "$binary_dir" --prefix /usr > "$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

# Where a folder of the configuration lands under the staging root.
staged() { case $1 in /*) echo "$root$1" ;; *) echo "$root/usr/$1" ;; esac; }

installed_program=$(staged "$program_dir")/tilkicano
[[ -f $installed_program && -x $installed_program ]] ||
  fail "no executable tilkicano in $program_dir"
cmp -s "$program" "$installed_program" || fail "the installed program differs from the built one"

case $compressed in
  ON|TRUE|1)
    installed_page=$(staged "$man_dir")/tilkicano.6.gz
    [[ -f $installed_page ]] || fail "no tilkicano.6.gz in $man_dir"
    gzip -dc "$installed_page" | cmp -s - "$page" || fail "tilkicano.6.gz does not hold the manual page"
    # gzip -n: no stored file name (flag bit 3) and a zero time stamp, so that
    # the same page always gives the same bytes.
    header=$(od -An -tu1 -j3 -N5 "$installed_page" | tr -s ' ')
    [[ $header == " 0 0 0 0 0" ]] || fail "tilkicano.6.gz carries a name or a time stamp:$header"
    ;;
  *)
    installed_page=$(staged "$man_dir")/tilkicano.6
    [[ -f $installed_page ]] || fail "no tilkicano.6 in $man_dir"
    cmp -s "$page" "$installed_page" || fail "tilkicano.6 differs from the manual page"
    ;;
esac

# The desktop's files, unchanged from the source tree.
data=$(staged "$data_dir")
desktop_entry=$data/applications/tilkicano.desktop
icon=$data/icons/hicolor/scalable/apps/tilkicano.svg
metainfo=$data/metainfo/$metainfo_id.metainfo.xml
cmp -s "$desktop_sources/tilkicano.desktop" "$desktop_entry" || fail "no desktop entry as in the source tree"
cmp -s "$desktop_sources/tilkicano.svg" "$icon" || fail "no icon as in the source tree"
cmp -s "$desktop_sources/tilkicano.metainfo.xml" "$metainfo" || fail "no metadata as in the source tree"
# Software centres find the metadata by the id it holds, which the file's
# name must repeat, and show its newest release, which must be this version.
grep -q "^  <id>$metainfo_id</id>$" "$metainfo" || fail "the metadata file's name is not the id it holds"
newest=$(sed -n 's/^ *<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[[ $newest == "$version" ]] || fail "the metadata's newest release is '$newest', not $version"

# Nothing else: no libraries, tests or developer tools.
expected=$(printf '%s\n' "$installed_program" "$installed_page" "$desktop_entry" "$icon" "$metainfo" | sort)
actual=$(find "$root" \( -type f -o -type l \) | sort)
[[ $actual == "$expected" ]] || fail "installed files differ from the expected five:
$actual"

grep -q "^\.TH TILKICANO 6 .*\"tilkicano $version\"" "$page" ||
  fail "the manual page does not name version $version in its title line"

if [[ -z $man ]] || ! command -v "$man" > /dev/null; then
  fail "man is not installed; this test needs the Debian package man-db (sudo apt-get install man-db)"
fi
LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat \
  "$man" --warnings -l "$installed_page" > "$work/page.txt" 2> "$work/warnings.txt" ||
  { cat "$work/warnings.txt" >&2; fail "man could not render the installed page"; }
[[ ! -s $work/warnings.txt ]] || { cat "$work/warnings.txt" >&2; fail "man warns about the installed page"; }
grep -q "EXIT STATUS" "$work/page.txt" || fail "the rendered page lacks its EXIT STATUS section"

rm -rf "$work"
echo "installed: $installed_program $installed_page"
