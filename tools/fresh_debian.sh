#!/usr/bin/env bash
# Fresh minimal Debian 12 roots for trying the documented paths as a newcomer
# would: one root per path, made from the Debian mirror this machine uses and
# the committed tree (HEAD). Usage (as root, from a clone):
#
#   fresh_debian.sh new [--share DIR] ROOT
#                                 a fresh root from ROOT.base.tar (made by
#                                 mmdebstrap if absent), with the user newcomer,
#                                 HEAD in ~/tilkicano, /proc /sys /dev mounted;
#                                 with --share, apt's package archive and a
#                                 compiler cache kept in DIR for every root
#                                 given the same DIR (below)
#   fresh_debian.sh block [--file F] HEADING [N]
#                                 the Nth command block (default 1) under the
#                                 heading HEADING of README.md or of the markdown
#                                 file F (relative to the checkout's top), one
#                                 command a line (tools/blocks.py)
#   fresh_debian.sh run ROOT CMD  CMD as newcomer in ~/tilkicano, login PATH, no
#                                 input unless piped in; prints the exit status
#                                 and wall time; the log in ROOT.log
#   fresh_debian.sh du ROOT       the root's size in MB
#   fresh_debian.sh done ROOT     unmounts what new mounted (the root stays)
set -euo pipefail

here=$(cd "$(dirname "$(realpath "$0")")" && pwd)

usage() {
  sed -n '5,22s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

umount_all() {
  local m
  for m in home/newcomer/.cache/ccache var/cache/apt/archives dev/shm dev/pts dev proc sys; do
    if mountpoint -q "$1/$m"; then umount -l "$1/$m" || true; fi
  done
}

# The base system, once: minbase with sudo, certificates and locales, from
# the first mirror this machine's apt names (and its security suite, as on a
# real Debian 12).
make_base() {
  local root=$1 base=$1.base.tar uris security include=sudo,ca-certificates,locales
  [[ -z $share ]] || include+=,ccache
  uris=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2> /dev/null | head -n 1) || true
  if [[ -z $uris ]]; then
    uris=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2> /dev/null) || true
  fi
  [[ -n $uris ]] || { echo "no Debian mirror configured on this machine"; exit 2; }
  security=$(grep -h -B1 -A1 '^Suites:.*-security' /etc/apt/sources.list.d/*.sources 2> /dev/null |
    sed -n 's/^URIs: *//p' | head -n 1) || true
  mmdebstrap --variant=minbase --include="$include" bookworm "$base" \
    "deb $uris bookworm main" "deb $uris bookworm-updates main" \
    ${security:+"deb $security bookworm-security main"} > "$root.mmdebstrap.log" 2>&1 ||
    { echo "mmdebstrap failed: $(tail -n 2 "$root.mmdebstrap.log")"; exit 2; }
}

# What the roots of one DIR share, each no more than a reader's own machine
# keeps between two tries, and none able to stand in for a step of a page:
# - apt's package archive (/var/cache/apt/archives), so that each package is
#   downloaded once for all the roots. apt installs only what a command names
#   and what that needs, from the root's own package lists, which are not
#   shared: a .deb lying in the archive is not installed by being there, and
#   a page without its apt-get update still finds no package at all.
# - ccache, Debian's, with its cache in ~/.cache/ccache, given to CMake by
#   CMAKE_CXX_COMPILER_LAUNCHER (and C) in the environment of run, never in a
#   page's command. It caches one compiler call's object file, by the
#   compiler itself (its size and time), its arguments, the source and every
#   header it read: a header or a compiler missing from a root is a miss, and
#   the miss runs the real compiler, which fails as it would without the
#   cache. Configuring (find_package and the compiler checks) and linking are
#   never cached, so a missing package or library still fails its path.
#   ccache and its one library of its own (libhiredis) are in the base
#   system; no page names either, and nothing of the project uses them.
share_root() {
  local root=$1
  if [[ ! -d $share/archives ]]; then
    mkdir -p "$share"
    cp -a "$root/var/cache/apt/archives" "$share/archives"
  fi
  mount --bind "$share/archives" "$root/var/cache/apt/archives"
  mkdir -p "$share/ccache" "$root/home/newcomer/.cache/ccache"
  mount --bind "$share/ccache" "$root/home/newcomer/.cache/ccache"
  chroot "$root" chown newcomer:newcomer /home/newcomer/.cache /home/newcomer/.cache/ccache
}

new_root() {
  local root=$1 src
  src=$(git rev-parse --show-toplevel) || exit 2
  [[ -f $root.base.tar ]] || make_base "$root"
  umount_all "$root"
  rm -rf --one-file-system "$root"
  mkdir -p "$root"
  tar -x -C "$root" -f "$root.base.tar"
  cp /etc/resolv.conf "$root/etc/" 2> /dev/null || true
  # This machine's own extra certificate authorities (if any), so that npm
  # reaches its registry from the root as it does from here; a real fresh
  # machine needs none.
  local extra=/usr/local/share/ca-certificates
  if cp "$extra"/*.crt "$root$extra/" 2> /dev/null; then
    chroot "$root" update-ca-certificates > /dev/null 2>&1 || true
  fi
  local m
  for m in proc sys dev dev/pts; do mount --bind "/$m" "$root/$m"; done
  # A shared memory folder of its own, for chromium.
  mount --make-private "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  chroot "$root" useradd -m -s /bin/bash newcomer
  echo 'newcomer ALL=(ALL) NOPASSWD:ALL' > "$root/etc/sudoers.d/newcomer"
  [[ -z $share ]] || share_root "$root"
  mkdir -p "$root/home/newcomer/tilkicano"
  git -C "$src" archive HEAD | tar -x -C "$root/home/newcomer/tilkicano"
  chroot "$root" chown -R newcomer:newcomer /home/newcomer/tilkicano
  echo "fresh root $root: $(du -smx "$root" | cut -f1) MB"
}

block() {
  local src file=README.md
  src=$(git rev-parse --show-toplevel) || exit 2
  if [[ ${1:-} == --file ]]; then
    (($# >= 2)) || usage
    file=$2
    shift 2
  fi
  (($# == 1 || $# == 2)) || usage
  [[ -f $src/$file ]] || { echo "no file $file in the checkout"; exit 2; }
  /usr/bin/python3 "$here/blocks.py" "$src/$file" "$@"
}

run() {
  local root=$1 command=$2 start rc wall cache=()
  start=$(date +%s.%N)
  # A root made with --share compiles through its ccache.
  mountpoint -q "$root/home/newcomer/.cache/ccache" &&
    cache=(CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
           CCACHE_DIR=/home/newcomer/.cache/ccache)
  {
    echo "\$ $command"
    status=0
    chroot --userspec=newcomer:newcomer "$root" env -i HOME=/home/newcomer USER=newcomer \
      LOGNAME=newcomer SHELL=/bin/bash "${cache[@]}" \
      PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games \
      bash -c "cd ~/tilkicano && $command" 2>&1 || status=$?
    echo "exit $status"
  } | tee -a "$root.log" > "$root.last"
  rc=$(tail -n 1 "$root.last" | cut -d' ' -f2)
  wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN{printf "%.1f", b-a}')
  printf 'command: %s\n  exit %s, %s s; last lines:\n' "$command" "$rc" "$wall"
  tail -n 9 "$root.last" | head -n 8 | cut -c1-200 | sed 's/^/    /'
  exit "$rc"
}

# Files that vanish meanwhile make du complain; the size is still the size.
size() { du -smx "$1" 2> /dev/null | cut -f1 || true; }

(($#)) || usage
command=$1
shift
case $command in
  new)
    share=
    if [[ ${1:-} == --share ]]; then
      (($# >= 2)) || usage
      share=$2
      shift 2
    fi
    (($# == 1)) || usage
    new_root "$1" ;;
  block) block "$@" ;;
  run) (($# == 2)) || usage; run "$1" "$2" ;;
  du) (($# == 1)) || usage; size "$1" ;;
  done) (($# == 1)) || usage; umount_all "$1" ;;
  *) usage ;;
esac
