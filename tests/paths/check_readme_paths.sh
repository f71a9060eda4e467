#!/usr/bin/env bash
# Runs paths of the README as a newcomer would: each in its own fresh minimal
# Debian 12 root, as an ordinary user with sudo, the README's block exactly as
# written, then a few checks of what it left. Prints for each path its exit
# status, its time and the size of what its packages and its build added;
# the first path that fails ends the run with status 1.
#
#   tests/paths/check_readme_paths.sh [PATH...]    (as root; default: all five, in this order)
#
#   build    the README's first command: build the program and run it
#   tests    its second command: every test of the test workflow
#   package  "A Debian package": build the package, install it, run it
#   install  "Running and installing": build, install under /usr/local, man tilkicano;
#            then the README's way of removing the installed files
#   xterm    "Tests": the test in X terminals, with its packages
#
# The roots are made by tools/fresh_debian.sh (FRESH_DEBIAN_PATHS names
# another copy), from the Debian mirror this machine uses, and from the
# committed tree (HEAD).
# They live in a temporary folder that is unmounted and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."

tool=${FRESH_DEBIAN_PATHS:-tools/fresh_debian.sh}
[[ -x $tool ]] || { echo "FAIL: the root maker $tool is not there (set FRESH_DEBIAN_PATHS)" >&2; exit 1; }
((EUID == 0)) || { echo "FAIL: making and entering the roots needs root" >&2; exit 1; }
bash tools/need-packages.sh mmdebstrap
tool=$(realpath "$tool")

paths=("$@")
((${#paths[@]})) || paths=(build tests package install xterm)

work=$(mktemp -d -t readme-paths.XXXXXX)
roots=()
# Unmounted first; and rm never crosses into another file system, so that a
# mount left in a root cannot take the machine's /dev or /proc with it.
remove_root() { "$tool" done "$1" > /dev/null || true; rm -rf --one-file-system "$1"; }
cleanup() {
  for r in "${roots[@]}"; do remove_root "$r"; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# The sum of the installed sizes of a root's packages, in KB, as apt counts
# them.
installed_kb() {
  chroot "$1" dpkg-query -W -f='${Installed-Size}\n' | awk '{ s += $1 } END { print s }'
}

# The Nth indented block of the README's opening, before its first section,
# one command a line, joined as fresh-debian-paths joins a section's block.
opening_block() {
  /usr/bin/python3 - README.md "$1" << 'PY'
import sys
blocks, cur = [], []
for line in open(sys.argv[1], encoding="utf-8"):
    if line.startswith("## "):
        break
    if line.startswith("    ") and line.strip():
        cur.append(line.strip())
    elif cur:
        blocks.append(cur)
        cur = []
out = ""
for line in blocks[int(sys.argv[2]) - 1]:
    out += line[:-1].rstrip() if line.endswith("\\") else line
    out += " " if line.endswith(("&&", "|", "\\")) else "\n"
print(out, end="")
PY
}

# check PATH ROOT: what the path must have left, run as the newcomer.
check() {
  local transcript="printf 'ali\\n25\\n180\\n70\\n' | tilkicano | grep -qx '? 70'"
  case $1 in
    build | tests) ;;
    package)
      "$tool" run "$2" "dpkg -s tilkicano > /dev/null && $transcript &&
        test -f /usr/share/applications/tilkicano.desktop" ;;
    install)
      # man finds the page by the link /usr/local/man. The install ran as
      # root, but the build folder is still all the user's.
      "$tool" run "$2" "$transcript &&
        test \"\$(realpath \"\$(man -w tilkicano)\")\" = /usr/local/share/man/man6/tilkicano.6.gz &&
        test -f /usr/local/share/applications/tilkicano.desktop &&
        test -z \"\$(find build ! -user newcomer)\" &&
        sudo xargs rm < build/default/install_manifest.txt && ! test -e /usr/local/games/tilkicano" ;;
    xterm)
      ! grep -q "No tests were found" "$2.log" ;;
  esac
}

base=
for path in "${paths[@]}"; do
  case $path in
    build) block=$(opening_block 1) ;;
    tests) block=$(opening_block 2) ;;
    package) block=$("$tool" block "A Debian package") ;;
    install) block=$("$tool" block "Running and installing") ;;
    xterm) block=$("$tool" block "Tests") ;;
    *) echo "FAIL: no path named $path" >&2; exit 1 ;;
  esac
  root=$work/$path
  # One base system for all the roots of a run.
  [[ -z $base ]] || ln -s "$base" "$root.base.tar"
  roots+=("$root")
  "$tool" new "$root" > /dev/null || { echo "FAIL: no fresh root for $path" >&2; exit 1; }
  base=$root.base.tar
  [[ ! -L $base ]] || base=$(readlink "$base")
  kb_before=$(installed_kb "$root") mb_before=$("$tool" du "$root")

  start=$SECONDS
  printf '\n=== %s, in a fresh root (%s MB, packages %s MB)\n' "$path" "$mb_before" $((kb_before / 1024))
  status=0
  # No input: the program of the first command reads the end of its input
  # at the first question and ends.
  "$tool" run "$root" "$block" < /dev/null || status=$?
  seconds=$((SECONDS - start))
  if ((status == 0)); then check "$path" "$root" || status=$?; fi
  kb_after=$(installed_kb "$root") mb_after=$("$tool" du "$root")
  printf '%s: exit %s in %s s; its packages +%s MB installed size, the root +%s MB on disk\n' \
    "$path" "$status" "$seconds" $(((kb_after - kb_before) / 1024)) $((mb_after - mb_before))
  if ((status != 0)); then
    tail -n 40 "$root.log"
    echo "FAIL: the README's path '$path' does not work as written" >&2
    exit 1
  fi
  remove_root "$root"
done
