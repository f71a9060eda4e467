#!/usr/bin/env bash
# The SSH door from a build tree, in the foreground, as root:
#
#   platform/door/run_door.sh [--listen ADDR] [--port PORT] [--program FILE] [--door-shell FILE]
#                    [--host-key FILE] [--max N] [--per-address N] [--seconds N]
#                    [--idle DURATION] [--journal SOCKET] [--set VAR=VALUE]...
#                    [--watch-shell FILE] [--record BYTES] [--recordings DIR]
#                    [--per-source N|none] [--firewall yes|LIVE:NEW[:KEYS]] [--watch-keys FILE]
#
# Defaults: 127.0.0.1, port 2222, the door preset's build (build/door/tilkicano
# and build/door/door-shell), a new host key, 200 live conversations, 3 of
# them from one client address, 1800 s a conversation, 5m idle, no log.
# --journal names a unix datagram socket that gets the door shell's log
# records, as the journal's own does for the installed door. --set adds a
# variable to what sshd gives the door shell (a test door runs the program
# under libfaketime this way); the files an LD_PRELOAD names are copied into
# the chroot with their libraries. --record records every conversation,
# each up to BYTES, into the chroot's /rec, which the account watch
# (build/door/watch-shell) follows; it goes with the door unless
# --recordings names a folder to keep them in, which is bound on the
# chroot's /rec (root's, in a parent that no other account may search).
# --per-source sets sshd's PerSourceMaxStartups in place of the package's 8 (none
# for a door behind a proxy, which is every player's one source).
# --firewall loads the installed door's nftables table (door_firewall.sh
# beside this script) into the network namespace this script runs in, with
# the package's numbers (yes) or LIVE connections and NEW ones a minute per
# address, each set keeping at most KEYS addresses, and removes it at the
# end: run it in a network namespace of its own, since another door's table
# of the same name is refused.
# --watch-keys lets the account watch log in only with a key of FILE (an
# authorized_keys file); without it anyone who reaches the door may watch.
#
# It makes a private folder under /run, root's alone (a chroot's every folder
# must be root's and written by no one else, which rules out /tmp; and no
# other account may reach the recordings in it), with the chroot,
# the host key unless one is given (doors behind one proxy share theirs), and
# the sshd configuration, filled from platform/door/sshd_config.in by
# door_config.cmake as the build fills it for the installed door; the account
# play (by door_account.sh, as the package makes it) and sshd's /run/sshd if
# they are missing. Then it runs Debian's own sshd on that configuration, in
# a process namespace of its own so that nothing of it outlives it, and
# prints one line when sshd listens. SIGTERM or SIGINT ends the conversations
# (SIGHUP, as a hang-up would), then sshd, and removes what it made. Several
# may run at once (in network namespaces, say): the account and /run/sshd are
# made by the first and removed by the last, counted under a lock.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
listen=127.0.0.1 port=2222 max=200 per_address=3 seconds=1800 idle=5m host_key='' journal=''
per_source='' firewall='' watch_keys=''
program=$source_dir/build/door/tilkicano
door_shell=$source_dir/build/door/door-shell
watch_shell=$source_dir/build/door/watch-shell record='' recordings=''
sets=()

die() { echo "run_door.sh: $*" >&2; exit 2; }
usage() { sed -n '2,15s/^# \{0,1\}//p' "$0" >&2; exit 2; }

while (($#)); do
  [[ $1 == --help ]] && usage
  (($# >= 2)) || usage
  case $1 in
    --listen) listen=$2 ;;
    --port) port=$2 ;;
    --program) program=$2 ;;
    --door-shell) door_shell=$2 ;;
    --host-key) host_key=$2 ;;
    --max) max=$2 ;;
    --per-address) per_address=$2 ;;
    --seconds) seconds=$2 ;;
    --idle) idle=$2 ;;
    --journal) journal=$2 ;;
    --set) sets+=("$2") ;;
    --watch-shell) watch_shell=$2 ;;
    --record) record=$2 ;;
    --recordings) recordings=$2 ;;
    --per-source) per_source=$2 ;;
    --firewall) firewall=$2 ;;
    --watch-keys) watch_keys=$2 ;;
    *) usage ;;
  esac
  shift 2
done

((EUID == 0)) || die "runs as root (it starts an sshd and may add the account play)"
[[ -x /usr/sbin/sshd ]] || die "needs /usr/sbin/sshd: sudo apt-get install openssh-server"
command -v cmake > /dev/null || die "needs cmake, which fills the sshd template: sudo apt-get install cmake"
if ! [[ $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then die "--port: not a port: $port"; fi
[[ $max =~ ^[1-9][0-9]{0,5}$ ]] || die "--max: not a count: $max"
[[ $per_address =~ ^[1-9][0-9]{0,5}$ ]] || die "--per-address: not a count: $per_address"
[[ $seconds =~ ^[1-9][0-9]{0,6}$ ]] || die "--seconds: not a count: $seconds"
[[ $idle =~ ^[0-9]+[smhdw]?$ ]] || die "--idle: not a duration such as 5m: $idle"
[[ $listen =~ ^[0-9A-Fa-f.:]+$ ]] || die "--listen: not an address: $listen"
[[ -z $record || $record =~ ^[1-9][0-9]{3,9}$ ]] || die "--record: not a size in bytes: $record"
if [[ -n $recordings ]]; then
  [[ -n $record ]] || die "--recordings: only with --record"
  [[ -d $recordings && ! -L $recordings ]] || die "--recordings: not a folder: $recordings"
  recordings=$(realpath "$recordings")
  # Its parent keeps every other account out, as the installed door's does.
  [[ $(stat -c '%u %A' "$(dirname "$recordings")") =~ ^0\ d......---$ ]] ||
    die "--recordings: its parent must be root's, with no access for others (chmod o= it): $recordings"
fi
for file in "$program" "$door_shell" "$watch_shell"; do
  [[ -f $file && -x $file ]] || die "no program $file (build it: cmake --workflow or cmake --build --preset door)"
done
for set in "${sets[@]}"; do
  [[ $set =~ ^[A-Za-z_][A-Za-z0-9_]*=[^\"\\]*$ && $set != *$'\n'* ]] ||
    die "--set: not VAR=VALUE (no quotes, backslashes or line ends): $set"
done
[[ -z $host_key || -r $host_key ]] || die "--host-key: cannot read $host_key"
[[ -z $journal || -S $journal ]] || die "--journal: not a socket: $journal"
[[ -z $watch_keys || -r $watch_keys ]] || die "--watch-keys: cannot read $watch_keys"
[[ -z $per_source || $per_source == none || $per_source =~ ^[1-9][0-9]{0,4}$ ]] ||
  die "--per-source: not a count or none: $per_source"
firewall_options=()
if [[ $firewall == yes ]]; then
  firewall_options=(--port "$port")
elif [[ $firewall =~ ^([1-9][0-9]{0,5}):([1-9][0-9]{0,5})(:([1-9][0-9]{0,5}))?$ ]]; then
  firewall_options=(--port "$port" --live "${BASH_REMATCH[1]}" --new "${BASH_REMATCH[2]}")
  [[ -z ${BASH_REMATCH[4]} ]] || firewall_options+=(--keys "${BASH_REMATCH[4]}")
elif [[ -n $firewall ]]; then
  die "--firewall: yes, LIVE:NEW or LIVE:NEW:KEYS, such as 16:30: $firewall"
fi
if ((${#firewall_options[@]})); then
  command -v nft > /dev/null || die "--firewall needs nft: sudo apt-get install nftables"
  ! nft list table inet tilkicano_door > /dev/null 2>&1 ||
    die "--firewall: this network namespace has a table inet tilkicano_door already (another door's?)"
fi
# sshd takes the last PerSourceMaxStartups it reads, the file's over a -o,
# so the value goes into the template like the others.
program=$(realpath "$program") door_shell=$(realpath "$door_shell") watch_shell=$(realpath "$watch_shell")

# --- the account and /run/sshd, shared by every door of this machine --------

lock_file=/run/tilkicano-door.lock
users_file=/run/tilkicano-door.users  # the doors' process ids and what the first one made
lock_fd=
lock() {
  local _
  for _ in {1..50}; do
    exec {lock_fd}>> "$lock_file"
    flock -w 20 "$lock_fd" || die "cannot take $lock_file"
    # The last door out removes the file; a door that waited on the old one
    # takes the new one.
    [[ /proc/self/fd/$lock_fd -ef $lock_file ]] && return
    exec {lock_fd}>&-
  done
  die "cannot take $lock_file"
}
unlock() { exec {lock_fd}>&-; }
living_doors() {
  local word pid
  [[ -f $users_file ]] || return 0
  while read -r word pid; do
    [[ $word == door && $pid != "$$" ]] && kill -0 "$pid" 2> /dev/null && echo "door $pid"
  done < "$users_file"
  return 0
}
made_flags() { if [[ -f $users_file ]]; then grep -E '^made ' "$users_file" || true; fi; }

joined=
join_doors() {
  lock
  local doors flags
  doors=$(living_doors) flags=$(made_flags)
  if ! getent passwd play > /dev/null; then
    "$here/door_account.sh" make play || die "could not make the account play"
    flags+=$'\n'"made account"
  elif ! "$here/door_account.sh" check play; then
    unlock
    die "an account play exists that is not a door's (home /, shell /door, empty password)"
  fi
  # The second account, watch: the same kind, its login shell the watch shell.
  if ! getent passwd watch > /dev/null; then
    "$here/door_account.sh" make watch /watch || die "could not make the account watch"
    flags+=$'\n'"made watch"
  elif ! "$here/door_account.sh" check watch /watch; then
    unlock
    die "an account watch exists that is not a door's (home /, shell /watch, empty password)"
  fi
  if [[ ! -d /run/sshd ]]; then
    install -d -m 755 -o root -g root /run/sshd  # sshd's privilege separation folder
    flags+=$'\n'"made sshd-dir"
  fi
  printf '%s\n' "$flags" "$doors" "door $$" | grep -v '^$' > "$users_file"
  joined=1
  unlock
}
leave_doors() {
  [[ -n $joined ]] || return 0
  lock
  local doors flags
  doors=$(living_doors) flags=$(made_flags)
  if [[ -n $doors ]]; then
    printf '%s\n' "$flags" "$doors" | grep -v '^$' > "$users_file"
  else
    if grep -qx 'made account' <<< "$flags"; then
      "$here/door_account.sh" remove play
    fi
    if grep -qx 'made watch' <<< "$flags"; then
      "$here/door_account.sh" remove watch /watch
    fi
    if grep -qx 'made sshd-dir' <<< "$flags"; then rmdir /run/sshd 2> /dev/null || true; fi
    rm -f "$users_file" "$lock_file"
  fi
  unlock
  joined=
}

# --- the door's folder: chroot, host key, configuration ----------------------

state='' firewall_loaded=''
sshd_pid='' outer_pid=''
cleanup() {
  trap '' TERM INT HUP  # a second signal must not cut the cleaning short
  stop_door
  if [[ -n $firewall_loaded ]]; then "$here/door_firewall.sh" unload || true; fi
  firewall_loaded=
  leave_doors
  [[ -n $state && -d $state ]] && rm -rf "$state"
  state=
}
trap cleanup EXIT
trap 'exit 0' TERM INT HUP

state=$(mktemp -d /run/tilkicano-door.XXXXXX)
chmod 700 "$state"
chroot=$state/chroot
install -d -m 755 -o root -g root "$chroot"
install -m 755 -o root -g root "$program" "$chroot/tilkicano"
install -m 755 -o root -g root "$door_shell" "$chroot/door"
install -m 755 -o root -g root "$watch_shell" "$chroot/watch"
# Where the door shell keeps its places; sshd's own file system is mounted
# on it, below.
install -d -m 755 -o root -g root "$chroot/places"
# The watchers' places, likewise, a small file system of watch's alone.
install -d -m 755 -o root -g root "$chroot/watchers"
if [[ -n $journal ]]; then install -m 644 -o root -g root /dev/null "$chroot/journal"; fi

# A dynamic program (the test build) needs its libraries in the chroot, at
# the paths the loader looks for them.
copy_with_libraries() {
  local file=$1 library
  if [[ $file != "$program" ]]; then
    install -D -m 755 -o root -g root "$file" "$chroot$file"
  fi
  while read -r library; do
    [[ -e $chroot$library ]] || install -D -m 755 -o root -g root "$(realpath "$library")" "$chroot$library"
  done < <(ldd "$file" 2> /dev/null | grep -oE '(^|[[:space:]])/[^[:space:]]+' | tr -d '[:blank:]' || true)
}
copy_with_libraries "$program"
environment=
for set in "${sets[@]}"; do
  if [[ ${set%%=*} == LD_PRELOAD ]]; then
    for library in ${set#*=}; do
      IFS=: read -ra parts <<< "$library"
      for part in "${parts[@]}"; do
        [[ -f $part ]] || die "--set LD_PRELOAD: no file $part"
        copy_with_libraries "$(realpath -s "$part")"
      done
    done
  fi
  environment+=" \"$set\""
done
# Folders the copies made get root's ordinary modes.
find "$chroot" -type d -exec chmod 755 {} +
if [[ -n $record ]]; then
  environment+=" \"TILKICANO_DOOR_RECORD=/rec\" \"TILKICANO_DOOR_RECORD_BYTES=$record\""
fi

if [[ -z $host_key ]]; then
  host_key=$state/ssh_host_ed25519_key
  ssh-keygen -q -t ed25519 -N '' -C tilkicano-door -f "$host_key"
fi
config=$state/sshd_config
# Who may log in as watch; sshd reads the keys as watch, from a copy of
# root's that no one else may change.
if [[ -n $watch_keys ]]; then
  install -m 644 -o root -g root "$watch_keys" "$state/watch_keys"
  "$here/watch_keys.sh" "$state/watch.conf" "$state/watch_keys" || die "cannot write $state/watch.conf"
else
  "$here/watch_keys.sh" "$state/watch.conf"
fi
cmake -DOUTPUT="$config" -DDOOR_PORT="$port" -DDOOR_LISTEN="ListenAddress $listen" \
  -DDOOR_HOST_KEY="$(realpath "$host_key")" -DDOOR_PID_FILE="$state/sshd.pid" -DDOOR_CHROOT="$chroot" \
  -DDOOR_IDLE="$idle" -DDOOR_PER_ADDRESS="$per_address" -DDOOR_PER_SOURCE="${per_source:-8}" \
  -DDOOR_MAX="$max" -DDOOR_SECONDS="$seconds" -DDOOR_WATCH_KEYS="$state/watch.conf" \
  -DDOOR_SET="$environment" -P "$here/door_config.cmake" || die "cannot fill $here/sshd_config.in"

join_doors
# sshd reads the watchers' keys as watch, before the chroot: the door's folder
# lets the group watch through (search only) and still no other account.
if [[ -n $watch_keys ]]; then
  { chgrp watch "$state" && chmod 710 "$state"; } || die "cannot open $state to watch"
fi
# The recordings folder (door_recording.cpp says why these modes): play adds
# its own files, the group watch lists and reads them. It needs the group,
# which join_doors makes.
if [[ -n $record ]]; then
  install -d -m 2753 -o root -g watch "$chroot/rec" || die "cannot make $chroot/rec"
  if [[ -n $recordings ]]; then
    { chown root:watch "$recordings" && chmod 2753 "$recordings"; } || die "cannot set up $recordings"
  fi
fi
/usr/sbin/sshd -t -f "$config" || die "sshd does not accept $config"
if ((${#firewall_options[@]})); then
  firewall_loaded=1
  "$here/door_firewall.sh" load "${firewall_options[@]}" || die "could not load the firewall table"
fi

# --- sshd, and its end --------------------------------------------------------

# The processes under sshd, deepest last.
descendants() {
  local pid child children
  for pid in "$@"; do
    children=$(cat /proc/"$pid"/task/*/children 2> /dev/null) || true
    for child in $children; do
      echo "$child"
      descendants "$child"
    done
  done
}
wait_gone() {  # wait_gone SECONDS PID...: true when none is left
  local tenths=$(($1 * 10)) pid left
  shift
  while ((tenths-- > 0)); do
    left=
    for pid in "$@"; do
      [[ -e /proc/$pid ]] && [[ $(cut -d' ' -f3 /proc/"$pid"/stat 2> /dev/null) != Z ]] && left=1
    done
    [[ -z $left ]] && return 0
    sleep 0.1
  done
  return 1
}
stop_door() {
  [[ -n $outer_pid ]] || return 0
  if [[ -n $sshd_pid ]]; then
    # Each conversation is hung up first, so that the program gives the
    # client's terminal back; then sshd, whose end ends its namespace.
    local shells=() pid
    for pid in $(descendants "$sshd_pid"); do
      [[ /proc/$pid/exe -ef $chroot/door ]] && shells+=("$pid")
    done
    if ((${#shells[@]})) && kill -HUP "${shells[@]}" 2> /dev/null; then wait_gone 3 "${shells[@]}" || true; fi
    kill -TERM "$sshd_pid" 2> /dev/null || true
  fi
  wait_gone 5 "$outer_pid" || kill -KILL "$outer_pid" 2> /dev/null || true
  wait "$outer_pid" 2> /dev/null || true
  outer_pid='' sshd_pid=''
}

# The namespace's first process is sshd; when it ends, the kernel ends every
# process left in the namespace. sshd's log goes to the standard error. The
# door's places are a small file system of play's alone (mode 0700, one page
# a place), mounted on the chroot's places in a mount namespace of sshd's
# own: no other user of the machine sees it, and it goes with sshd; the
# watchers' places are one of watch's alone beside it. The --journal socket
# is bound on the chroot's journal there too, and the --recordings folder on
# the chroot's rec.
places_options="mode=0700,uid=$(id -u play),gid=$(id -g play),size=$(((max + 8) * 4))k,nr_inodes=$((max + 8))"
watchers_options="mode=0700,uid=$(id -u watch),gid=$(id -g watch),size=40m,nr_inodes=10010"
# shellcheck disable=SC2016 # the inner shell's own arguments
unshare --pid --fork --kill-child --mount --propagation private /bin/sh -c '
  mount -t tmpfs -o "$1" tilkicano-door-places "$2" && mount -t tmpfs -o "$3" tilkicano-door-watchers "$4" &&
    { [ -z "$5" ] || mount --bind "$5" "$6"; } && { [ -z "$7" ] || mount --bind "$7" "$8"; } &&
    shift 8 && exec "$@"' places "$places_options" "$chroot/places" "$watchers_options" "$chroot/watchers" \
  "$journal" "$chroot/journal" "$recordings" "$chroot/rec" /usr/sbin/sshd -D -e -f "$config" &
outer_pid=$!
for _ in {1..100}; do
  [[ -z $sshd_pid ]] && { read -r sshd_pid _ < <(cat /proc/"$outer_pid"/task/*/children 2> /dev/null) || true; }
  [[ -s $state/sshd.pid ]] && break
  kill -0 "$outer_pid" 2> /dev/null || die "sshd ended at its start"
  sleep 0.1
done
[[ -s $state/sshd.pid && -n $sshd_pid ]] || die "sshd does not listen after 10 s"
echo "tilkicano door: listening on $listen port $port (sshd $sshd_pid, folder $state)"

wait "$outer_pid" || true
outer_pid='' sshd_pid=''
echo "run_door.sh: sshd ended" >&2
exit 1
