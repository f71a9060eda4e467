#!/usr/bin/env bash
# Installs the built tree into a staging root, as a package build does with
# DESTDIR and the prefix /usr, and checks what lands there: exactly the
# program, its manual page in English and in Turkish, the catalogue of its
# Turkish help and the desktop's entry, icon and metadata, each in its place;
# pages that man renders without a warning and finds for each language; and
# an installed program that finds its catalogue from its own folder.
#
# check_install.sh CMAKE BINARY_DIR WORK_DIR PROGRAM PROGRAM_DIR MAN_DIR COMPRESSED PAGE VERSION
#                  DATA_DIR METAINFO_ID TR_MAN_DIR LOCALE_DIR LANGUAGES [MAN]
#   PROGRAM_DIR, MAN_DIR  install folders as configured, relative to the prefix or absolute
#   COMPRESSED            ON when the pages are installed as tilkicano.6.gz
#   PAGE                  the manual page in the source tree; the Turkish one is beside it in
#                         tr/, the desktop files in ../desktop
#   DATA_DIR              the shared data folder as configured (share)
#   METAINFO_ID           the component id, the name of the installed metadata file
#   TR_MAN_DIR            the Turkish page's install folder, like MAN_DIR
#   LOCALE_DIR            the catalogues' install folder, like MAN_DIR
#   LANGUAGES             the languages of the catalogues built, separated by ';' (empty: none)
#   MAN                   the man program; empty when none was found, which fails the test
set -euo pipefail

cmake=$1 binary_dir=$2 work=$3 program=$4 program_dir=$5 man_dir=$6
compressed=$7 page=$8 version=$9 data_dir=${10} metainfo_id=${11}
tr_man_dir=${12} locale_dir=${13} languages=${14} man=${15:-}
desktop_sources=$(dirname "$page")/../desktop
tr_page=$(dirname "$page")/tr/tilkicano.6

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

# Each page, at its place, as in the source tree.
installed_page() {  # SOURCE FOLDER
  local source=$1 folder installed
  folder=$(staged "$2")
  case $compressed in
    ON|TRUE|1)
      installed=$folder/tilkicano.6.gz
      [[ -f $installed ]] || fail "no tilkicano.6.gz in $2"
      gzip -dc "$installed" | cmp -s - "$source" || fail "$installed does not hold $source"
      # gzip -n: no stored file name (flag bit 3) and a zero time stamp, so
      # that the same page always gives the same bytes.
      header=$(od -An -tu1 -j3 -N5 "$installed" | tr -s ' ')
      [[ $header == " 0 0 0 0 0" ]] || fail "$installed carries a name or a time stamp:$header"
      ;;
    *)
      installed=$folder/tilkicano.6
      [[ -f $installed ]] || fail "no tilkicano.6 in $2"
      cmp -s "$source" "$installed" || fail "$installed differs from $source"
      ;;
  esac
  echo "$installed"
}
installed_page=$(installed_page "$page" "$man_dir")
installed_tr_page=$(installed_page "$tr_page" "$tr_man_dir")

# The catalogues, compiled from their .po, where gettext looks for them.
catalogues=()
IFS=';' read -r -a language_list <<< "$languages"
for language in "${language_list[@]}"; do
  catalogue=$(staged "$locale_dir")/$language/LC_MESSAGES/tilkicano.mo
  [[ -f $catalogue ]] || fail "no catalogue for $language in $locale_dir"
  catalogues+=("$catalogue")
done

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
expected=$(printf '%s\n' "$installed_program" "$installed_page" "$installed_tr_page" "${catalogues[@]}" \
             "$desktop_entry" "$icon" "$metainfo" | sort)
actual=$(find "$root" \( -type f -o -type l \) | sort)
[[ $actual == "$expected" ]] || fail "installed files differ from the expected ones:
$actual"

# The installed program finds its catalogue from its own folder, wherever the
# prefix put it, and a Turkish locale that is not installed is enough.
if ((${#catalogues[@]})); then
  help=$(env -i LANG=tr_TR.UTF-8 "$installed_program" --help) || fail "the installed program's --help failed"
  [[ ${help%%$'\n'*} == "kullanım: tilkicano [--record DOSYA]" ]] ||
    fail "the installed program's help under LANG=tr_TR.UTF-8 is not Turkish: ${help%%$'\n'*}"
fi

for source in "$page" "$tr_page"; do
  grep -q "^\.TH TILKICANO 6 .*\"tilkicano $version\"" "$source" ||
    fail "$source does not name version $version in its title line"
done

if [[ -z $man ]] || ! command -v "$man" > /dev/null; then
  fail "man is not installed; this test needs the Debian package man-db (sudo apt-get install man-db)"
fi
# Each page renders without a warning, its Turkish letters as they are.
render() {  # PAGE TEXT SECTION
  LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat \
    "$man" --warnings -l "$1" > "$work/page.txt" 2> "$work/warnings.txt" ||
    { cat "$work/warnings.txt" >&2; fail "man could not render $1"; }
  [[ ! -s $work/warnings.txt ]] || { cat "$work/warnings.txt" >&2; fail "man warns about $1"; }
  grep -q "$2" "$work/page.txt" || fail "the rendered $1 lacks its $2 section"
}
render "$installed_page" "EXIT STATUS"
render "$installed_tr_page" "ÇIKIŞ DURUMU"

# man finds each page for its language: the English one by default, the
# Turkish one with -L tr, and with LANG=tr_TR.UTF-8 when that locale is one
# the C library can load, as man needs; it is compiled here into a folder
# of the test's own (LOCPATH), the machine's locales untouched.
man_root=$root/usr/share/man
found() {  # [VARIABLE=VALUE...] [MAN OPTION...]
  local variables=()
  while [[ ${1:-} == *=* ]]; do variables+=("$1"); shift; done
  env -i PATH="$PATH" MANPATH="$man_root" "${variables[@]}" "$man" "$@" -w tilkicano
}
[[ $(found LC_ALL=C.UTF-8) == "$installed_page" ]] || fail "man -w does not find the English page"
[[ $(found LC_ALL=C.UTF-8 -L tr) == "$installed_tr_page" ]] ||
  fail "man -L tr -w does not find the Turkish page"
[[ -f /usr/share/i18n/locales/tr_TR ]] ||
  fail "no tr_TR locale source; this test needs the Debian package locales (sudo apt-get install locales)"
mkdir -p "$work/locales"
localedef -i tr_TR -f UTF-8 "$work/locales/tr_TR.UTF-8" > /dev/null || fail "localedef could not compile tr_TR.UTF-8"
[[ $(found LOCPATH="$work/locales" LANG=tr_TR.UTF-8) == "$installed_tr_page" ]] ||
  fail "LANG=tr_TR.UTF-8 man -w does not find the Turkish page"

rm -rf "$work"
echo "installed: $installed_program $installed_page $installed_tr_page ${catalogues[*]}"
