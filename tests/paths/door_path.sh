#!/usr/bin/env bash
# The door path's conversation, for tests/paths/check_readme_paths.sh, in the
# network and mount namespace it made (only a loopback; the root bound onto
# itself):
#
#   tests/paths/door_path.sh ROOT START ASK    (as root)
#
# In ROOT, the door's START line in the background as the newcomer, then its
# ASK line (ssh) under the newcomer's client (tests/common/ssh_client.py):
# in a pseudo-terminal of 80x25 whose screen pyte keeps, it answers "yes" to
# the question about the host key, must meet no password prompt, answers the
# first question, sees the next, breaks off with Ctrl-C and wants ssh's
# status 0. Then SIGTERM to run_door.sh by its id; nothing of the door may
# be left: no process in the root, no account play, nothing of it under the
# root's /run. FRESH_DEBIAN_PATHS names the root maker, as for the check.
set -euo pipefail
(($# == 3)) || { sed -n '5s/^# \{0,1\}//p' "$0" >&2; exit 2; }
root=$1 start=$2 ask=$3
here=$(cd "$(dirname "$(realpath "$0")")" && pwd)
tool=$(realpath "${FRESH_DEBIAN_PATHS:-$here/../../tools/fresh_debian.sh}")
client=$here/../common/ssh_client.py
log=$root/home/newcomer/tilkicano/door.log

# The processes whose root is ROOT: all of them started by the path.
in_root() {
  local p
  for p in /proc/[0-9]*; do
    [[ $(readlink "$p/root" 2> /dev/null) == "$root" ]] && echo "${p#/proc/}"
  done
  return 0
}

# until_true SECONDS COMMAND...: true as soon as COMMAND is, asked every
# 0.1 s; false when it never was.
until_true() {
  local tenths=$(($1 * 10))
  shift
  while ((tenths-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
listening() { grep -q '^tilkicano door: listening' "$log" 2> /dev/null; }
listening_or_gone() { listening || ! kill -0 "$runner" 2> /dev/null; }
gone() { ! kill -0 "$runner" 2> /dev/null; }
root_empty() { [[ -z $(in_root) ]]; }

# run_door.sh itself: the child of the newcomer's sudo.
door_script() {
  local p
  for p in $(in_root); do
    [[ $(tr '\0' ' ' < "/proc/$p/cmdline" 2> /dev/null) == *"door/run_door.sh "* &&
      $(tr '\0' ' ' < "/proc/$(cut -d' ' -f4 "/proc/$p/stat")/cmdline" 2> /dev/null) == sudo* ]] && echo "$p"
  done
  return 0
}

status=0 door=''
ip link set lo up
"$tool" run "$root" "$start > door.log 2>&1" > /dev/null & runner=$!
until_true 30 listening_or_gone || true
listening && door=$(door_script)
if [[ -z $door ]]; then
  echo "FAIL: the door did not listen within 30 s" >&2
  cat "$log" >&2
  status=1
else
  echo "the door listens: run_door.sh $door"
  /usr/bin/python3 "$client" newcomer chroot --userspec=newcomer:newcomer "$root" env -i \
    HOME=/home/newcomer USER=newcomer LOGNAME=newcomer TERM=xterm-256color \
    PATH=/usr/local/bin:/usr/bin:/bin bash -c "cd ~/tilkicano && $ask" || status=1
  kill -TERM "$door"
fi
until_true 15 gone || { echo "FAIL: run_door.sh goes on 15 s after SIGTERM" >&2; status=1; }
wait "$runner" || { echo "FAIL: the door's command ended with $?" >&2; status=1; }
if ! until_true 5 root_empty; then
  left=$(in_root)
  echo "FAIL: processes left in the root: $(ps -o pid,args -p "${left//$'\n'/,}")" >&2
  for p in $left; do kill -KILL "$p" 2> /dev/null; done
  status=1
fi
if chroot "$root" getent passwd play > /dev/null; then echo "FAIL: the account play is left" >&2; status=1; fi
left=$(cd "$root/run" && ls -d tilkicano-door* sshd 2> /dev/null) &&
  { echo "FAIL: left under /run: $left" >&2; status=1; }
echo "the door ended: nothing of it left"
exit $status
