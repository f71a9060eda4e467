#!/usr/bin/env bash
# Runs the documented paths as a newcomer would: each in its own fresh
# minimal Debian 12 root, as an ordinary user with sudo, the page's block
# exactly as written, then a few checks of what it left (some of them the
# further blocks of the same page). Prints for each path its exit status,
# its time and the size of what its packages and its build added; the first
# path that fails ends the run with status 1. The roots share nothing but
# apt's package archive and a compiler cache (why neither can stand in for
# a step of a page: tools/fresh_debian.sh).
#
#   tests/paths/check_readme_paths.sh [PATH...]    (as root; default: all, in this order)
#
#   doortests doc/door.md, "The door's tests": the build; then their ctest
#             in a network and mount namespace of their own, beside the
#             paths after it
#   tests     README.md, its second command: every test of the test workflow
#   build     README.md, its first command: build the program and run it
#   package   doc/install.md, "A Debian package": build the package, install it;
#             then the transcript of doc/terminals.md from the installed program,
#             and doc/oyna.md's two blocks for it
#   install   doc/install.md, "Running and installing": build, install under
#             /usr/local, man tilkicano; then the transcript of doc/terminals.md,
#             the page's way of removing the files, and its DESTDIR block
#   xterm     HACKING.md, "The test in X terminals", with its packages
#   web       platform/web/README.md, "Build and serve": the page built; then
#             its serve block, in a network namespace of its own, asked once
#             for the page over loopback
#   door      doc/door.md, "The door from a build tree": the build; then the
#             door started by its second command in a network namespace of
#             its own, its third command (ssh) under a pseudo-terminal there,
#             a conversation begun and broken off, the door ended; then
#             doc/door_hosts.md's one host key and doc/door.md's fingerprint
#   webtests  platform/web/README.md, "Its tests": the page's tests in three engines
#   bench     HACKING.md, "Benchmarks", after the packages it names
#
# The paths run one after another, but for the door's tests, which are
# mostly waiting: they run beside the paths after doortests, and the door
# path, which needs the door's account too, waits for them. A path that
# leaves a process running in its root fails. The benchmarks come last, as
# they measure time. Two settings let the check run beside other work (CI's
# other steps):
#   TILKICANO_PATHS_DOOR_LOCK  a file locked (flock) through each door path:
#                              the door's account, whose uid is the same in
#                              every fresh root, is theirs alone meanwhile
#   TILKICANO_PATHS_QUIET      a file whose existence says that the machine
#                              does nothing else: the benchmarks' path waits
#                              for it (three hours at most)
#
# The blocks of doc/door.md, doc/door_hosts.md and doc/oyna.md that no path
# runs are examples by those pages' own words: placeholders such as HOST,
# what ssh prints, a drawing, a log line, a synopsis, an example's names.
#
# Every block is read by file and heading with tools/fresh_debian.sh, which
# also makes the roots (FRESH_DEBIAN_PATHS names another copy), from the
# Debian mirror this machine uses and from the committed tree (HEAD). They
# live in a temporary folder that is unmounted and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."

tool=${FRESH_DEBIAN_PATHS:-tools/fresh_debian.sh}
[[ -x $tool ]] || { echo "FAIL: the root maker $tool is not there (set FRESH_DEBIAN_PATHS)" >&2; exit 1; }
((EUID == 0)) || { echo "FAIL: making and entering the roots needs root" >&2; exit 1; }
# pyte keeps the screen of the door path's ssh.
bash tools/need_packages.sh mmdebstrap python3-pyte
tool=$(realpath "$tool")
door_path=$(realpath tests/paths/door_path.sh)
export FRESH_DEBIAN_PATHS=$tool

all=(doortests tests build package install xterm web door webtests bench)
paths=("$@")
((${#paths[@]})) || paths=("${all[@]}")

work=$(mktemp -d -t readme-paths.XXXXXX)
roots=()
# What every root of the run shares (tools/fresh_debian.sh new --share):
# apt's package archive, so that each package is downloaded once a run, and
# a compiler cache, so that the same sources compile once. Both are what a
# reader's own machine keeps between two tries, and neither can do a page's
# step for it (why, in tools/fresh_debian.sh); a page whose command fails
# on a new machine fails here as well.
shared=$work/shared
# Unmounted first; and rm never crosses into another file system, so that a
# mount left in a root cannot take the machine's /dev or /proc with it. The
# shared folders are bound from this same file system, so a root in which
# one is still mounted is left for the end.
remove_root() {
  "$tool" "done" "$1" > /dev/null || true
  if mountpoint -q "$1/var/cache/apt/archives" || mountpoint -q "$1/home/newcomer/.cache/ccache"; then
    echo "a shared folder is still mounted in $1" >&2
    return 0
  fi
  rm -rf --one-file-system "$1"
}
cleanup() {
  stop_beside
  for r in "${roots[@]}"; do remove_root "$r"; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# The sum of the installed sizes of a root's packages, in KB, as apt counts
# them.
installed_kb() {
  # shellcheck disable=SC2016 # dpkg-query's own field syntax
  chroot "$1" dpkg-query -W -f='${Installed-Size}\n' | awk '{ s += $1 } END { print s }'
}

# The shared compiler cache's hits and misses so far, as the root's ccache
# counts them.
cache_stats() {
  chroot "$1" ccache -d /home/newcomer/.cache/ccache --print-stats 2> /dev/null |
    awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ { h += $2 } $1 == "cache_miss" { m += $2 }
         END { printf "%d hits, %d misses", h, m }'
}

# block FILE HEADING [N]: the Nth command block under HEADING in FILE.
block() { "$tool" block --file "$@"; }

# The transcript of doc/terminals.md, from the installed program: it must
# hold the last answer after its "? ".
transcript() {
  printf '%s && grep -qx %q konusma.txt' "$(block doc/terminals.md "Without a terminal")" '? 70'
}

# check PATH ROOT: what the path must have left, and the page's further
# blocks that build on it, run as the newcomer.
check() {
  case $1 in
    build | tests | webtests | bench) ;;
    package)
      # Then doc/oyna.md's two blocks for the installed program: the
      # conversation, which ends at the end of its input, and the transcript.
      "$tool" run "$2" "dpkg -s tilkicano > /dev/null && $(transcript) &&
        test -f /usr/share/applications/tilkicano.desktop &&
        $(block doc/oyna.md "Kendi bilgisayarınızda" 1) > /dev/null && rm konusma.txt &&
        $(block doc/oyna.md "Kendi bilgisayarınızda" 2) && grep -qx '? 70' konusma.txt" < /dev/null ;;
    install)
      # man finds the page by the link /usr/local/man. The install ran as
      # root, but the build folder is still all the user's.
      # In the page's order: the removal before the DESTDIR block, which
      # writes the manifest anew.
      "$tool" run "$2" "$(transcript) &&
        test \"\$(realpath \"\$(man -w tilkicano)\")\" = /usr/local/share/man/man6/tilkicano.6.gz &&
        test -f /usr/local/share/applications/tilkicano.desktop &&
        test -z \"\$(find build ! -user newcomer)\" &&
        sudo xargs rm < build/default/install_manifest.txt && ! test -e /usr/local/games/tilkicano &&
        $(block doc/install.md "Running and installing" 2) &&
        test -x pkg/usr/games/tilkicano && test -f pkg/usr/share/man/man6/tilkicano.6.gz &&
        ! test -e /usr/games/tilkicano" ;;
    xterm)
      ! grep -q "No tests were found" "$2.log" ;;
    door)
      # The door in a network namespace made for it, so that port 2222 meets
      # nothing of this machine's; its second and third commands as written.
      # The root is bound onto itself in a mount namespace of its own, so that
      # its / is a mount point, as on a machine: the door's sshd makes its
      # mounts private in a namespace of its own, which fails on a plain folder.
      # shellcheck disable=SC2016 # the inner shell's own arguments
      unshare --net --mount bash -c 'mount --rbind "$1" "$1" && exec "$0" "$@"' \
        "$door_path" "$2" "$(block doc/door.md "The door from a build tree" | sed -n 2p)" \
        "$(block doc/door.md "The door from a build tree" | sed -n 3p)" || return 1
      # One host key for several hosts, given to this one, and its
      # fingerprint as the door's page shows it.
      "$tool" run "$2" "set -e; $(block doc/door_hosts.md "One host key for every host" 1)
        $(block doc/door_hosts.md "One host key for every host" 2)
        test \"\$(stat -c %a:%U /etc/tilkicano-door/ssh_host_ed25519_key)\" = 600:root
        fingerprint=\$($(block doc/door.md Installing))
        test \"\$fingerprint\" = \"\$(ssh-keygen -lf ssh_host_ed25519_key.pub)\"" ;;
    doortests)
      # The tests make their network namespaces under the root's /run/netns,
      # inside a network and mount namespace of their own: nothing of them
      # meets this machine's network or mounts, and all goes with them. The
      # root is bound onto itself there, so that its / is a mount point, as
      # on a machine: ip netns exec makes / a slave mount, which fails on a
      # plain folder.
      # shellcheck disable=SC2016 # the inner shell's own arguments
      unshare --net --mount bash -c 'mount --rbind "$1" "$1" && ip link set lo up && shift && exec "$@"' - \
        "$2" "$tool" run "$2" \
        "$(block doc/door.md "The door's tests" | tail -n 1)" || return 1
      ! grep -q "No tests were found" "$2.log" ;;
    web)
      # The server runs in a network namespace made for it, so it binds its
      # port beside nothing of this machine's; it is asked for the page at
      # most 50 times, 0.2 s apart, and ended by its id. The run puts
      # "cd ~/tilkicano &&" before the command: the "true;" ends that list,
      # so that "&" puts the server alone in the background and $! is its id,
      # not that of a shell around it.
      local ask="import sys, urllib.request
sys.exit(b'<title>tilkicano' not in urllib.request.urlopen('http://127.0.0.1:8000/', timeout=2).read())"
      unshare --net bash -c 'ip link set lo up && exec "$@"' - "$tool" run "$2" \
        "true; $(block platform/web/README.md "Build and serve" 2) > serve.log 2>&1 & server=\$!
        found=1
        for _ in \$(seq 50); do
          if /usr/bin/python3 -c $(printf %q "$ask") 2> /dev/null; then found=0; break; fi
          sleep 0.2
        done
        kill \$server; wait \$server 2> /dev/null; exit \$found" ;;
  esac
}

# prepare PATH ROOT: what a page says must be there before its block.
prepare() {
  case $1 in
    bench)
      # HACKING.md: the benchmarks need cmake, ninja-build, g++, gettext and
      # libbenchmark-dev, which the README's test command installs.
      "$tool" run "$2" "sudo apt-get update -qq && sudo apt-get install -y -qq cmake ninja-build g++ gettext libbenchmark-dev" > /dev/null ;;
  esac
}

# left_in ROOT: the processes whose root is ROOT, a line each (their id and
# command line), once a few seconds have let those that are ending end; then
# each is killed, by its id.
left_in() {
  local tries p found
  for ((tries = 0; tries < 10; ++tries)); do
    found=()
    for p in /proc/[0-9]*; do
      [[ $(readlink "$p/root" 2> /dev/null) != "$1" ]] || found+=("${p#/proc/}")
    done
    ((${#found[@]})) || return 0
    sleep 0.5
  done
  for p in "${found[@]}"; do
    printf '%s: %s\n' "$p" "$(tr '\0' ' ' < "/proc/$p/cmdline" 2> /dev/null | cut -c1-120)"
  done
  kill -KILL "${found[@]}" 2> /dev/null || true
}

# lock_for PATH: the file locked through PATH, if any.
lock_for() {
  case $1 in door | doortests) echo "${TILKICANO_PATHS_DOOR_LOCK:-}" ;; esac
}

# Whether the machine is quiet: at once without TILKICANO_PATHS_QUIET, else
# once its file is there.
quiet() {
  local waits
  [[ -n ${TILKICANO_PATHS_QUIET:-} ]] || return 0
  [[ -e $TILKICANO_PATHS_QUIET ]] || echo "(the benchmarks wait for the other work to end)"
  for ((waits = 0; waits < 2160; ++waits)); do
    [[ ! -e $TILKICANO_PATHS_QUIET ]] || return 0
    sleep 5
  done
  return 1
}

# run_block PATH ROOT TEXT: the path's block as the newcomer, its time in
# ROOT.seconds (without the wait for a quiet machine). No input: the program
# of the first command reads the end of its input at the first question and
# ends.
run_block() {
  local status=0 from
  if [[ $1 == bench ]] && ! quiet; then
    echo "FAIL: the machine was never quiet for the benchmarks ($TILKICANO_PATHS_QUIET)" >&2
    return 1
  fi
  from=$SECONDS
  "$tool" run "$2" "$3" < /dev/null || status=$?
  echo "$((SECONDS - from))" > "$2.seconds"
  return "$status"
}

# run_check PATH ROOT: what the path must have left, under the lock of the
# door's account for the door's paths; then a path must have ended all it
# started.
run_check() {
  local status=0 lock held left
  lock=$(lock_for "$1")
  if [[ -n $lock ]]; then
    exec {held}>> "$lock" && flock "$held" || return 1
  fi
  check "$1" "$2" || status=$?
  left=$(left_in "$2")
  if [[ -n $left ]]; then
    printf 'FAIL: the path left processes running:\n%s\n' "$left" >&2
    status=1
  fi
  [[ -z $lock ]] || exec {held}>&-
  return "$status"
}

# failed PATH ROOT: the failed path's log, and the end of the run.
failed() {
  # TILKICANO_PATHS_LOGS=FOLDER keeps the failed path's whole log there.
  [[ -z ${TILKICANO_PATHS_LOGS:-} ]] || cp "$2.log" "$TILKICANO_PATHS_LOGS/$1.log"
  # Where ctest names tests that failed, their own lines first (its verbose
  # output begins each line of a test with the test's number); only digits
  # are taken from the log.
  local n
  sed -n 's/^[[:space:]]*\([0-9]\{1,4\}\) - .*(\(Failed\|Timeout\|Not Run\).*/\1/p' "$2.log" | sort -u |
    while read -r n; do
      printf '\n--- the lines of test %s\n' "$n"
      grep -a "^$n: " "$2.log" | tail -n 80
    done
  tail -n 40 "$2.log"
  echo "FAIL: the documented path '$1' does not work as written" >&2
  exit 1
}

# The door's tests, the doortests path's check, are mostly waiting: they run
# beside the paths after it, in a process group of their own (so that one
# signal ends them all), their output kept until they end. Their root stays
# until then.
beside_pid='' beside_root='' beside_began=0
start_beside() {
  beside_root=$2 beside_began=$SECONDS
  set -m
  run_check "$1" "$2" > "$2.beside" 2>&1 < /dev/null &
  beside_pid=$!
  set +m
  echo "  its check, the door's tests, goes on beside the next paths"
}
# end_beside [wait]: when the check beside has ended (or, with wait, once it
# has), its output and status; a failure ends the run.
end_beside() {
  local status=0
  [[ -n $beside_pid ]] || return 0
  [[ ${1:-} == wait ]] || ! kill -0 "$beside_pid" 2> /dev/null || return 0
  wait "$beside_pid" || status=$?
  beside_pid=''
  printf '\n=== doortests, its check beside the other paths\n'
  cat "$beside_root.beside"
  printf 'doortests: its check exit %s in %s s\n' "$status" $((SECONDS - beside_began))
  ((status == 0)) || failed doortests "$beside_root"
  remove_root "$beside_root"
}
# At the run's end by a failure or a signal: the check beside stopped.
stop_beside() {
  [[ -n $beside_pid ]] || return 0
  kill -TERM -- "-$beside_pid" 2> /dev/null || true
  wait "$beside_pid" 2> /dev/null || true
}

base=
for path in "${paths[@]}"; do
  # The door path needs the door's account: the door's tests end first.
  [[ $path != door ]] || end_beside wait
  case $path in
    build) text=$(block README.md "On a fresh Debian 12" 1) ;;
    tests) text=$(block README.md "On a fresh Debian 12" 2) ;;
    package) text=$(block doc/install.md "A Debian package") ;;
    install) text=$(block doc/install.md "Running and installing") ;;
    xterm) text=$(block HACKING.md "The test in X terminals") ;;
    web) text=$(block platform/web/README.md "Build and serve") ;;
    webtests) text=$(block platform/web/README.md "Its tests") ;;
    bench) text=$(block HACKING.md "Benchmarks") ;;
    # The door's commands but the first run in the check, in a namespace.
    door) text=$(block doc/door.md "The door from a build tree" | head -n 1) ;;
    doortests) text=$(block doc/door.md "The door's tests" | sed '$d') ;;
    *) echo "FAIL: no path named $path (the paths: ${all[*]})" >&2; exit 1 ;;
  esac
  root=$work/$path
  # One base system for all the roots of a run.
  [[ -z $base ]] || ln -s "$base" "$root.base.tar"
  roots+=("$root")
  "$tool" new --share "$shared" "$root" > /dev/null || { echo "FAIL: no fresh root for $path" >&2; exit 1; }
  base=$root.base.tar
  [[ ! -L $base ]] || base=$(readlink "$base")
  status=0
  prepare "$path" "$root" || status=$?
  kb_before=$(installed_kb "$root") mb_before=$("$tool" du "$root")

  start=$SECONDS
  printf '\n=== %s, in a fresh root (%s MB, packages %s MB)\n' "$path" "$mb_before" $((kb_before / 1024))
  ((status != 0)) || run_block "$path" "$root" "$text" || status=$?
  later=false
  if ((status == 0)); then
    if [[ $path == doortests ]]; then
      start_beside "$path" "$root"
      later=true
    else
      run_check "$path" "$root" || status=$?
    fi
  fi
  seconds=$(cat "$root.seconds" 2> /dev/null || echo $((SECONDS - start)))
  kb_after=$(installed_kb "$root") mb_after=$("$tool" du "$root")
  printf '%s: exit %s in %s s; its packages +%s MB installed size, the root +%s MB on disk\n' \
    "$path" "$status" "$seconds" $(((kb_after - kb_before) / 1024)) $((mb_after - mb_before))
  printf '  the compiler cache so far: %s; the package archive: %s MB\n' "$(cache_stats "$root")" \
    "$(du -sm "$shared/archives" | cut -f1)"
  ((status == 0)) || failed "$path" "$root"
  $later || remove_root "$root"
  end_beside
done
end_beside wait
