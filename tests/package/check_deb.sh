#!/usr/bin/env bash
# Builds the Debian package from a clean copy of the committed tree, as the
# README does, and checks it: lintian says nothing, the desktop entry and the
# metadata are valid, the installed program holds a conversation from a pipe,
# man finds its page, and removing the package leaves none of its files.
# The package and its .changes land in a temporary folder, so that the work
# tree stays as it is. It installs the tools it needs and the package itself
# (with sudo, as an ordinary user), and removes the package at the end.
#
#   tests/package/check_deb.sh
#
# TILKICANO_PACKAGES names a folder where the packages built (both, the
# door's too) and their .changes are kept, with the commit they were built
# from, for tests/package/check_door_deb.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "FAIL: $*" >&2; exit 1; }
as_root=()
((EUID == 0)) || as_root=(sudo)

bash tools/need_packages.sh build-essential debhelper cmake ninja-build gettext libgtest-dev lintian man-db \
  desktop-file-utils appstream

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tilkicano"
git archive HEAD | tar -x -C "$work/tilkicano"
(cd "$work/tilkicano" && dpkg-buildpackage -us -uc -b > "$work/build.log" 2>&1) ||
  { tail -n 60 "$work/build.log"; fail "dpkg-buildpackage failed"; }
if [[ -n ${TILKICANO_PACKAGES:-} ]]; then
  rm -rf "$TILKICANO_PACKAGES"
  mkdir -p "$TILKICANO_PACKAGES"
  cp "$work"/tilkicano*.deb "$work"/tilkicano*.changes "$work"/tilkicano*.buildinfo "$TILKICANO_PACKAGES/"
  git rev-parse HEAD > "$TILKICANO_PACKAGES/commit"
fi
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
deb=$work/tilkicano_${version}_$(dpkg --print-architecture).deb
changes=$work/tilkicano_${version}_$(dpkg --print-architecture).changes
dpkg -c "$deb"

# Lintian says nothing on a clean package; an error or a warning fails.
lintian --fail-on error,warning "$changes" "$deb"

# The desktop's files as the package holds them: the entry is valid, and so
# is the metadata, also read together with the entry and the icon it names.
dpkg-deb -x "$deb" "$work/content"
desktop-file-validate "$work/content/usr/share/applications/tilkicano.desktop"
appstreamcli validate --no-net --explain "$work/content/usr/share/metainfo/"*.metainfo.xml
appstreamcli validate-tree --no-net "$work/content"

"${as_root[@]}" dpkg -i "$deb"
# The installed program holds a conversation from a pipe, ends with status
# 0 and writes a plain transcript: the lines, the answers after their "? ",
# no escape sequences.
transcript=$work/transcript.txt
printf 'ali\n25\n180\n70\n' | /usr/games/tilkicano > "$transcript" ||
  fail "the installed program ended with status $?"
for line in 'merhaba' '? ali' '? 70'; do
  grep -qx "$line" "$transcript" || fail "the transcript lacks the greeting or the answers: $(cat "$transcript")"
done
if grep -q $'\e' "$transcript"; then fail "the transcript holds escape sequences"; fi
echo "transcript of $(wc -l < "$transcript") lines"
page=$(man -w tilkicano) || fail "man does not find the installed page"
[[ $page == /usr/share/man/man6/tilkicano.6.gz ]] || fail "man finds the page at $page"

mapfile -t files < <(dpkg -L tilkicano | while read -r f; do [[ -f $f ]] && echo "$f"; done)
"${as_root[@]}" dpkg -r tilkicano
for f in "${files[@]}"; do
  [[ ! -e $f ]] || fail "$f of the package is left after removing it"
done
echo "package $version: built, clean, installed, run and removed"
