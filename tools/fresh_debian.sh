#!/usr/bin/env bash
# Fresh minimal Debian 12 roots for trying the documented paths as a newcomer would: one root per
# path, made from the Debian mirror this machine uses and the committed tree (HEAD).
# Usage (as root, from a clone):
#   fresh_debian.sh    new ROOT            fresh root from ROOT.base.tar (mmdebstrap if absent), user
#                                          newcomer, HEAD in ~/tilkicano, /proc /sys /dev mounted
#   fresh_debian.sh    block [--file F] HEADING [N]
#                                          the Nth indented block (default 1) under the heading HEADING
#                                          (any level, "## HEADING" or "### HEADING") of README.md, or of
#                                          the markdown file F (relative to the checkout's top), one
#                                          command a line (continued lines joined)
#   fresh_debian.sh    run ROOT CMD        CMD as newcomer in ~/tilkicano, login PATH, no input unless
#                                          piped in; prints exit status and wall time; log in ROOT.log
#   fresh_debian.sh    du ROOT             the root's size in MB
#   fresh_debian.sh    done ROOT           unmount (the root itself stays)
set -u
cmd=${1:-}; shift || true
root=${1:-${TMPDIR:-/tmp}/nc-root}   # for block: the heading
umount_all() { for m in dev/shm dev/pts dev proc sys; do mountpoint -q "$root/$m" && umount -l "$root/$m"; done; return 0; }
case $cmd in
new)
  src=$(git rev-parse --show-toplevel) || exit 2
  base=$root.base.tar
  if [[ ! -f $base ]]; then
    uris=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
    [[ -n $uris ]] || uris=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
    [[ -n $uris ]] || { echo "no Debian mirror configured on this machine"; exit 2; }
    security=$(grep -h -B1 -A1 '^Suites:.*-security' /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^URIs: *//p' | head -n 1)   # as on a real Debian 12
    mmdebstrap --variant=minbase --include=sudo,ca-certificates,locales bookworm "$base" \
      "deb $uris bookworm main" "deb $uris bookworm-updates main" ${security:+"deb $security bookworm-security main"} >"$root.mmdebstrap.log" 2>&1 \
      || { echo "mmdebstrap failed: $(tail -n 2 "$root.mmdebstrap.log")"; exit 2; }
  fi
  umount_all; rm -rf "$root"; mkdir -p "$root"; tar -x -C "$root" -f "$base"
  cp /etc/resolv.conf "$root/etc/" 2>/dev/null
  # This machine's own extra certificate authorities (if any), so that npm reaches its registry
  # from the root as it does from here; a real fresh machine needs none.
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/" 2>/dev/null &&
    chroot "$root" update-ca-certificates >/dev/null 2>&1
  for m in proc sys dev dev/pts; do mount --bind "/$m" "$root/$m"; done
  mount --make-private "$root/dev" && mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"   # for chromium
  chroot "$root" useradd -m -s /bin/bash newcomer
  echo 'newcomer ALL=(ALL) NOPASSWD:ALL' >"$root/etc/sudoers.d/newcomer"
  mkdir -p "$root/home/newcomer/tilkicano"
  git -C "$src" archive HEAD | tar -x -C "$root/home/newcomer/tilkicano"
  chroot "$root" chown -R newcomer:newcomer /home/newcomer/tilkicano
  echo "fresh root $root: $(du -smx "$root" | cut -f1) MB" ;;
block)
  src=$(git rev-parse --show-toplevel) || exit 2
  file=README.md
  if [[ ${1:-} == --file ]]; then file=$2; shift 2; fi
  [[ -f $src/$file ]] || { echo "no file $file in the checkout"; exit 2; }
  /usr/bin/python3 - "$src/$file" "$1" "${2:-1}" <<'PY'
import re, sys
path, heading, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
blocks, cur, inside, fence = [], [], False, False
for line in open(path, encoding="utf-8"):   # indented blocks, and fenced ones (``` ... ```)
    line = line.rstrip("\n")
    if line.lstrip().startswith("```"):
        if fence and inside and cur:
            blocks.append(cur); cur = []
        fence = not fence
        continue
    m = re.match(r"(#{1,6}) (.*)", line)
    if m and not fence:
        inside = m.group(2).strip() == heading
    if inside and fence:
        if line.strip():
            cur.append(line.strip())
    elif inside and line.startswith("    ") and line.strip():
        cur.append(line.strip())
    elif cur:
        blocks.append(cur); cur = []
if cur: blocks.append(cur)
if len(blocks) < n: sys.exit("no block %d under the heading '%s' of %s" % (n, heading, path.rsplit("/", 1)[-1]))
out = ""
for l in blocks[n - 1]:  # a command runs on after `&&`, `|` or a backslash; else a new one starts
    out += l[:-1].rstrip() if l.endswith("\\") else l
    out += " " if l.endswith(("&&", "|", "\\")) else "\n"
print(out, end="")
PY
  ;;
run)
  c=$2; start=$(date +%s.%N)
  { echo "\$ $c"; chroot --userspec=newcomer:newcomer "$root" env -i HOME=/home/newcomer USER=newcomer \
      LOGNAME=newcomer SHELL=/bin/bash \
      PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games bash -c "cd ~/tilkicano && $c" 2>&1
    echo "exit $?"; } | tee -a "$root.log" >"$root.last"
  rc=$(tail -n 1 "$root.last" | cut -d' ' -f2)
  wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN{printf "%.1f", b-a}')
  printf 'command: %s\n  exit %s, %s s; last lines:\n' "$c" "$rc" "$wall"
  tail -n 9 "$root.last" | head -n 8 | cut -c1-200 | sed 's/^/    /'
  exit "$rc" ;;
du) du -smx "$root" 2>/dev/null | cut -f1 ;;
done) umount_all ;;
*) sed -n '2,13p' "$0"; exit 2 ;;
esac
