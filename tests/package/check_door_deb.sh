#!/usr/bin/env bash
# Builds the packages from a clean copy of the committed tree and checks the
# door's package: lintian says nothing, then in a fresh minimal Debian 12
# root it installs with apt-get (openssh-server comes from the mirror), its
# account and host key are there and a reinstall changes neither, the door
# runs as its unit would start it and holds a conversation over ssh, a
# command and root are refused; after a removal the account is locked, and
# after a purge nothing of the package is left.
#
# No systemd runs in the root at first: the unit's own ExecStartPre and
# ExecStart are read from the installed unit file and run, in a network
# namespace made here with only its loopback up, so that the door's port
# meets nothing else of the machine. Then the same root gets systemd and is
# booted by systemd-nspawn, again with only a loopback of its own, and the
# package is installed once more, for systemd to run the unit as it is: a
# conversation, one held through a reload and through the root's own sshd
# stopping, ended by the door's stop; then the purge. The only client is the
# root's own ssh, under a pseudo-terminal whose screen pyte keeps. The root,
# the namespace and every process started here are removed or ended, by id,
# at the end.
#
#   tests/package/check_door_deb.sh             (as root)
#
# FRESH_DEBIAN_BASE may name a base system tar made by tools/fresh_debian.sh
# before, to save making one. TILKICANO_PACKAGES may name the folder where
# tests/package/check_deb.sh kept the packages it built: when they are of
# the same commit, they are checked here instead of being built again.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "FAIL: $*" >&2; exit 1; }
((EUID == 0)) || fail "making and entering the root and the network namespace needs root"
[[ -x /usr/bin/python3 ]] || fail "no /usr/bin/python3"

bash tools/need_packages.sh build-essential debhelper cmake ninja-build gettext libgtest-dev lintian \
  mmdebstrap iproute2 python3-pyte
tool=$(realpath tools/fresh_debian.sh)
# The client, the root's own ssh under a pseudo-terminal whose screen pyte
# keeps: "talk" holds a short conversation and breaks it off, "hold" stays at
# the first question until the door ends the conversation.
client=$(realpath tests/common/ssh_client.py)

work=$(mktemp -d -t door-deb.XXXXXX)
root=$work/root
ns=tilkicano-door-$$
door_pid='' hold_pid='' box_pid='' leader=''
# Every process whose root is the test's root: the door and what it
# started, the client, the package's scripts.
in_root() {
  local p
  for p in /proc/[0-9]*; do
    [[ $(readlink "$p/root" 2> /dev/null) == "$root" ]] && echo "${p#/proc/}"
  done
  return 0
}
cleanup() {
  [[ -n $door_pid ]] && kill -TERM "$door_pid" 2> /dev/null
  [[ -n $hold_pid ]] && kill -KILL "$hold_pid" 2> /dev/null
  # The booted root: its init ends every process of its pid namespace.
  [[ -n $leader ]] && kill -KILL "$leader" 2> /dev/null
  [[ -n $box_pid ]] && kill -KILL "$box_pid" 2> /dev/null
  local pid
  for pid in $(in_root); do kill -KILL "$pid" 2> /dev/null || true; done
  ip netns del "$ns" 2> /dev/null || true
  "$tool" "done" "$root" > /dev/null 2>&1 || true
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
t0=$SECONDS
lap() { printf '  [%3d s] %s\n' $((SECONDS - t0)) "$*"; }

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds,
# for SECONDS at most; false when it never did.
wait_for() {
  local tenths=$(($1 * 10))
  shift
  while ((tenths-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
alive() { kill -0 "$1" 2> /dev/null; }
gone() { ! alive "$1"; }
nothing_in_root() { left=$(in_root) && [[ -z $left ]]; }

inroot() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }
apt_root() { inroot env DEBIAN_FRONTEND=noninteractive apt-get -qq -o Dpkg::Use-Pty=0 "$@"; }
in_ns() { ip netns exec "$ns" chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
in_box() { nsenter -t "$leader" -a env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }
ssh_options=(env -i PATH=/usr/bin:/bin HOME=/root TERM=xterm-256color ssh -p 2222 -o StrictHostKeyChecking=no
  -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -o BatchMode=yes -o NumberOfPasswordPrompts=0)
key=/etc/tilkicano-door/ssh_host_ed25519_key

# The packages. The unit tests ran in the build of tests/package/check_deb.sh;
# here the build skips them.
build_packages() {
  local kept=${TILKICANO_PACKAGES:-}
  if [[ -n $kept && $(cat "$kept/commit" 2> /dev/null) == "$(git rev-parse HEAD)" ]]; then
    echo "the packages of $(git rev-parse --short HEAD), as tests/package/check_deb.sh built them"
    cp "$kept"/tilkicano*.deb "$kept"/tilkicano*.changes "$kept"/tilkicano*.buildinfo "$work/"
  else
    mkdir "$work/tilkicano"
    git archive HEAD | tar -x -C "$work/tilkicano"
    (cd "$work/tilkicano" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b \
      > "$work/build.log" 2>&1) || { tail -n 60 "$work/build.log"; fail "dpkg-buildpackage failed"; }
  fi
  version=$(dpkg-parsechangelog -l debian/changelog -S Version)
  arch=$(dpkg --print-architecture)
  deb=$work/tilkicano-door_${version}_$arch.deb
  dpkg -c "$deb"
  lintian --fail-on error,warning "$work/tilkicano_${version}_$arch.changes" "$deb" \
    "$work/tilkicano_${version}_$arch.deb"
  lap "built, lintian clean"
  unit_in_deb=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep '/tilkicano-door\.service$') ||
    fail "the package holds no unit file"
  if command -v systemd-analyze > /dev/null; then
    dpkg-deb -x "$deb" "$work/content"
    # The door's firewall and watch-keys helpers are there only once the
    # package is installed; the booted root below verifies the unit whole.
    report=$(systemd-analyze verify "$work/content/${unit_in_deb#./}" 2>&1) ||
      ! grep -vE 'Command /usr/lib/tilkicano-door/(door-firewall|watch-keys) is not executable' <<< "$report" |
        grep -q . ||
      fail "systemd-analyze rejects the unit: $report"
  fi
}

# A fresh root, and the package installed in it with apt-get.
install_in_fresh_root() {
  if [[ -n ${FRESH_DEBIAN_BASE:-} ]]; then ln -s "$(realpath "$FRESH_DEBIAN_BASE")" "$root.base.tar"; fi
  "$tool" new "$root" > /dev/null || fail "no fresh root"
  lap "fresh root"
  # Nothing that a package installs starts a daemon here (the machine's
  # network is the root's until the door moves to its namespace).
  printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  grep -qw localhost "$root/etc/hosts" 2> /dev/null ||
    printf '127.0.0.1 localhost\n::1 localhost\n' >> "$root/etc/hosts"
  # In /srv, which the booted root below shares (its /tmp is its own).
  cp "$deb" "$root/srv/"
  apt_root update
  apt_root install -y "/srv/${deb##*/}" > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "apt-get install of the door's package failed"; }
  lap "installed with its dependencies"
}

# The account: a system account with an empty password, home /, shell /door.
state() { inroot getent passwd play; inroot getent shadow play; inroot getent group play; sha256sum "$root$key"; }
check_account_and_key() {
  local account home shell before
  account=$(inroot getent passwd play) || fail "no account play"
  IFS=: read -r _ _ uid _ _ home shell <<< "$account"
  if ((uid >= 1000)) || [[ $home != / || $shell != /door ]]; then fail "the account is $account"; fi
  [[ $(inroot getent shadow play | cut -d: -f2) == "" ]] || fail "play's password is not empty"
  ! grep -qx /door "$root/etc/shells" || fail "/door is in /etc/shells"
  [[ -f $root$key && $(stat -c %a "$root$key") == 600 ]] || fail "no host key, or one others may read"
  before=$(state)
  apt_root install -y --reinstall "/srv/${deb##*/}" > "$work/reinstall.log" 2>&1 ||
    { cat "$work/reinstall.log"; fail "the reinstall failed"; }
  [[ $(state) == "$before" ]] || fail "the reinstall changed the account or the key"
  lap "account and key checked, a reinstall changes neither"
}

# The door, started as its unit starts it: the folder the unit makes, its
# ExecStartPre, then its ExecStart with -e, so that sshd logs to a file
# here instead of a syslog the root has not got.
setting() { sed -n "s/^$1=//p" "$unit"; }
door_listens() {
  ip netns exec "$ns" bash -c 'exec 3<> /dev/tcp/127.0.0.1/2222' 2> /dev/null && return 0
  alive "$door_pid" || { cat "$work/door.log"; fail "the door's sshd ended"; }
  return 1
}
start_door() {
  local d pre start bind source binds=()
  unit=$root/${unit_in_deb#./}
  for d in $(setting RuntimeDirectory); do
    install -d -m "$(setting RuntimeDirectoryMode)" "$root/run/$d"
  done
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  while read -r pre; do
    while [[ $pre == [-+]* ]]; do pre=${pre:1}; done  # systemd's prefixes: ignore failure, full privileges
    # shellcheck disable=SC2086 # the unit's command line, split as systemd splits it
    in_ns $pre || fail "the unit's ExecStartPre failed: $pre"
  done < <(setting ExecStartPre)
  start=$(setting ExecStart)
  # The unit's BindPaths, in a mount namespace of the door's own; a source
  # marked "-" that is missing is left out, as systemd does.
  for bind in $(setting BindPaths); do
    source=${bind#-} source=${source%%:*}
    [[ $bind == -* && ! -e $root$source ]] && continue
    binds+=("$root$source" "$root${bind#*:}")
  done
  # A simple command, not the function: its pid is sshd's own (ip netns exec,
  # unshare, bash, chroot and env each exec the next).
  # shellcheck disable=SC2016,SC2086
  ip netns exec "$ns" unshare --mount --propagation private bash -c \
    'while [[ $1 != -- ]]; do mount --bind "$1" "$2" || exit 1; shift 2; done; shift; exec "$@"' binds \
    "${binds[@]}" -- chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin $start -e 2> "$work/door.log" &
  door_pid=$!
  wait_for 10 door_listens || fail "the door does not listen on port 2222 after 10 s"
  lap "the door listens ($start)"
}

# A conversation over ssh; a command runs nothing (the door shell refuses
# it) and root is not let in.
converse_and_refuse() {
  local ssh_client status out
  ssh_client=(ip netns exec "$ns" chroot "$root" "${ssh_options[@]}")
  /usr/bin/python3 "$client" talk "${ssh_client[@]}" -tt play@localhost ||
    { cat "$work/door.log"; fail "the conversation over ssh"; }
  lap "one conversation over ssh"
  status=0
  out=$(timeout 30 "${ssh_client[@]}" play@localhost id 2>&1) || status=$?
  if ((status == 0)) || [[ $out == *uid=* ]]; then fail "a command got status $status and: $out"; fi
  echo "a command: status $status, $(head -n 1 <<< "$out")"
  status=0
  out=$(timeout 30 "${ssh_client[@]}" root@localhost true 2>&1) || status=$?
  if ((status != 255)) || [[ $out != *"Permission denied"* ]]; then fail "root got status $status and: $out"; fi
  echo "root: status $status, $out"
  grep -q 'Accepted none for play' "$work/door.log" || fail "the door's log lacks the login: $(cat "$work/door.log")"
  lap "a command and root refused"
}

# The door stopped as systemd stops it: SIGTERM to the unit's processes.
stop_door() {
  kill -TERM "$door_pid"
  wait_for 5 gone "$door_pid" || fail "the door's sshd did not end within 5 s of SIGTERM"
  wait "$door_pid" || true
  door_pid=
  while read -r post; do
    while [[ $post == [-+]* ]]; do post=${post:1}; done  # systemd's prefixes, as above
    # The unit's command line, quoted as systemd quotes it, its $$ a $.
    in_ns /bin/sh -c "${post//\$\$/\$}" || fail "the unit's ExecStopPost failed: $post"
  done < <(setting ExecStopPost)
  wait_for 3 nothing_in_root ||
    fail "processes left in the root 3 s after the door stopped: $(ps -o pid,args -p "${left//$'\n'/,}")"
  lap "the door stopped, nothing of it left running"
}

# Removed, the account is locked; purged, nothing of the package is left.
remove_and_purge() {
  local f p owned known
  apt_root remove -y tilkicano-door > "$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "the removal failed"; }
  [[ $(inroot getent shadow play | cut -d: -f2) == !* ]] || fail "play is not locked after the removal"
  apt_root purge -y tilkicano-door > "$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "the purge failed"; }
  # The maintainer scripts and dpkg had nothing to warn of.
  if grep -i 'warn' "$work/"{install,reinstall,remove,purge}.log; then fail "a step above warned"; fi
  for f in passwd shadow group gshadow; do
    ! grep -q '^play:' "$root/etc/$f" || fail "play is still in /etc/$f"
  done
  for p in /etc/tilkicano-door /usr/lib/tilkicano-door /lib/systemd/system/tilkicano-door.service \
    /lib/systemd/system/ssh.service.d /etc/systemd/system/multi-user.target.wants/tilkicano-door.service; do
    [[ ! -e $root$p && ! -L $root$p ]] || fail "$p is left after the purge"
  done
  owned=$(inroot find / -xdev -uid "$uid")
  [[ -z $owned ]] || fail "files of play's uid $uid are left: $owned"
  # shellcheck disable=SC2016 # dpkg-query's own field syntax
  known=$(inroot dpkg-query -W -f '${db:Status-Abbrev}' tilkicano-door 2> /dev/null || true)
  [[ -z $known || $known == "un "* ]] || fail "dpkg still has the package: $known"
  lap "removed, then purged: nothing left"
}

# The door's nftables table in the booted root: there while the door runs,
# gone when it stops, when the switch is off, after a removal and after the
# purge; a table of the root's own, made before the package is installed
# again, is the same at the end.
check_firewall_table() {
  local own_before
  door_table() { in_box nft list table inet tilkicano_door 2> /dev/null; }
  case $1 in
    installed)
      door_table > /dev/null && fail "the door is stopped, but its nftables table is loaded"
      in_box nft -f - << 'NFT' || fail "nft cannot load a table in the booted root"
table inet machine_own {
  chain input {
    type filter hook input priority filter; policy accept;
    tcp dport 2222 ip saddr 192.0.2.7 counter accept
  }
}
NFT
      in_box nft list table inet machine_own > "$work/own-table.txt"
      in_box systemctl start tilkicano-door
      door_table > "$work/door-table.txt" || fail "no table inet tilkicano_door while the door runs"
      { grep -q 'tcp dport 2222 ct state new add @live4 { ip saddr ct count over 16 } counter .* reject with tcp reset' \
        "$work/door-table.txt" && grep -q 'timeout 32s' "$work/door-table.txt"; } ||
        fail "the door's table: $(cat "$work/door-table.txt")"
      in_box sed -i.orig 's/^TILKICANO_DOOR_FIREWALL=yes$/TILKICANO_DOOR_FIREWALL=no/' /etc/default/tilkicano-door
      in_box systemctl reload tilkicano-door
      door_table > /dev/null && fail "the table is loaded after TILKICANO_DOOR_FIREWALL=no and a reload"
      in_box mv /etc/default/tilkicano-door.orig /etc/default/tilkicano-door
      in_box systemctl reload tilkicano-door
      door_table > /dev/null || fail "no table after the switch is back on and a reload"
      in_box systemd-analyze verify --man=no tilkicano-door.service || fail "systemd-analyze rejects the installed unit"
      in_box env DEBIAN_FRONTEND=noninteractive apt-get -qq remove -y tilkicano-door > "$work/fw-remove.log" 2>&1 ||
        { cat "$work/fw-remove.log"; fail "the removal under systemd failed"; }
      door_table > /dev/null && fail "the door's table is left after the removal"
      in_box env DEBIAN_FRONTEND=noninteractive apt-get -qq install -y "/srv/${deb##*/}" > "$work/fw-install.log" 2>&1 ||
        { cat "$work/fw-install.log"; fail "the install again under systemd failed"; }
      door_table > /dev/null || fail "no door's table after the install again"
      ;;
    purged)
      door_table > /dev/null && fail "the door's table is left after the purge"
      own_before=$(cat "$work/own-table.txt")
      [[ $(in_box nft list table inet machine_own) == "$own_before" ]] ||
        fail "the root's own table changed: $(in_box nft list ruleset)"
      ;;
  esac
  lap "the nftables table: $1, checked"
}

# The same package under systemd itself, which runs the unit with all its
# hardening: systemd in the root, booted by systemd-nspawn with a network of
# its own (only its loopback). Inside, units start and stop as on a machine.
has_leader() { leader=$(ps --ppid "$box_pid" -o pid= | tr -d ' ') && [[ -n $leader ]]; }
# Until its systemd answers and has finished starting up.
boot_settled() {
  booted=$(in_box systemctl is-system-running 2> /dev/null) || true
  [[ $booted != "" && $booted != offline && $booted != unknown && $booted != initializing &&
    $booted != starting ]]
}
boot_under_systemd() {
  bash tools/need_packages.sh systemd-container
  apt_root install -y systemd systemd-sysv > "$work/systemd.log" 2>&1 || { cat "$work/systemd.log"; fail "no systemd"; }
  apt_root install -y "/srv/${deb##*/}" > "$work/install2.log" 2>&1 ||
    { cat "$work/install2.log"; fail "apt-get install of the door's package failed"; }
  rm "$root/usr/sbin/policy-rc.d"
  "$tool" "done" "$root" > /dev/null
  systemd-nspawn -q -D "$root" -b --private-network --register=no --keep-unit --console=passive \
    > "$work/boot.log" 2>&1 &
  box_pid=$!
  wait_for 10 has_leader || { cat "$work/boot.log"; fail "systemd-nspawn started no init"; }
  wait_for 60 boot_settled || true
  [[ $booted == running ]] || fail "the booted root is $booted: $(in_box systemctl --failed --no-legend)"
  [[ $(in_box systemctl is-active tilkicano-door ssh) == $'active\nactive' ]] ||
    fail "the units after boot: $(in_box systemctl status --no-pager tilkicano-door ssh)"
  lap "booted under systemd; the door and the root's own sshd are active"
}

# The recordings folder under systemd: no account but root may search its
# parent, and the sweep's unit, with all its sandbox, removes what an escaped
# player could have planted there (a link to a root-only file and one to a
# folder outside, a FIFO for a marker, a sticky sub-folder with a FIFO and a
# file, a name with a line end and a command, a hidden file) and keeps a
# young recording; the link's and the folder's targets stay whole.
check_recordings_under_systemd() {
  local folder=/var/lib/tilkicano-door/recordings young=00000000000000000000000000000002.cast left
  [[ $(in_box stat -c '%a %U' /var/lib/tilkicano-door) == "700 root" ]] ||
    fail "the recordings' parent is $(in_box stat -c '%a %U' /var/lib/tilkicano-door), not 700 root"
  [[ $(in_box stat -c '%a %U %G' "$folder") == "2753 root watch" ]] ||
    fail "the recordings folder is $(in_box stat -c '%a %U %G' "$folder")"
  in_box setpriv --reuid=65534 --regid=65534 --clear-groups ls "$folder" > /dev/null 2>&1 &&
    fail "uid 65534 lists the recordings folder"
  # shellcheck disable=SC2016 # the box's shell expands these
  in_box sh -ec 'cd "$1"; mkdir -p /srv/outside; touch /srv/outside/kept
    ln -s /etc/shadow 00000000000000000000000000000001.cast
    ln -s /srv/outside 00000000000000000000000000000003.cast
    mkfifo 00000000000000000000000000000004.live
    mkdir sub; mkfifo sub/fifo; head -c 1048576 /dev/zero > sub/file; chmod 1755 sub
    touch "$(printf "a\n1 x[\$(touch proof)] b")" .hidden
    printf x > "$2"
    chown -R -h play:watch .' sh "$folder" "$young"
  in_box systemctl start tilkicano-door-sweep.service ||
    fail "the sweep's unit failed: $(in_box journalctl -u tilkicano-door-sweep --no-pager)"
  left=$(in_box ls -A "$folder")
  [[ $left == "$young" ]] || fail "the sweep left: $left"
  in_box test -s /etc/shadow -a -f /srv/outside/kept -a ! -e /proof -a ! -e /proof ||
    fail "the sweep followed a link or ran a name"
  in_box rm -rf /srv/outside "$folder/$young"
  lap "the recordings folder: its parent root's alone, the sweep's unit removed every planted entry"
}

# A conversation under systemd; one held at its first question goes on
# through a reload, and through the machine's own sshd stopping, after which
# the door still serves; stopping the door ends it and leaves no process of
# play; then the purge.
held() { grep -q 'at the prompt' "$work/hold.log" || gone "$hold_pid"; }
serve_under_systemd() {
  local box_client status out stopped took left
  box_client=(nsenter -t "$leader" -a "${ssh_options[@]}")
  /usr/bin/python3 "$client" talk "${box_client[@]}" -tt play@localhost ||
    fail "the conversation over ssh under systemd: $(in_box journalctl -u tilkicano-door --no-pager)"
  /usr/bin/python3 "$client" hold "${box_client[@]}" -tt play@localhost > "$work/hold.log" 2>&1 &
  hold_pid=$!
  wait_for 60 held || true
  grep -q 'at the prompt' "$work/hold.log" || fail "no conversation to hold: $(cat "$work/hold.log")"
  in_box systemctl reload tilkicano-door || fail "the reload failed"
  in_box systemctl stop ssh
  in_box test -d /run/sshd || fail "stopping the root's own sshd took /run/sshd from the door"
  status=0
  out=$(timeout 30 "${box_client[@]}" play@localhost id 2>&1) || status=$?
  if ((status != 1)) || [[ $out == *uid=* ]]; then fail "with ssh.service stopped, a command got $status: $out"; fi
  sleep 1
  alive "$hold_pid" || fail "the held conversation ended early: $(cat "$work/hold.log")"
  lap "a conversation held through a reload and the root's sshd stopping; the door still serves"
  stopped=$SECONDS
  in_box systemctl stop tilkicano-door || fail "systemctl stop failed: $(in_box systemctl status --no-pager tilkicano-door)"
  took=$((SECONDS - stopped))
  # What is left, where, when the held conversation outlives the stop: the
  # unit's processes in the root, or the client's side.
  wait_for 10 gone "$hold_pid" ||
    fail "the held conversation goes on 10 s after the door stopped (the stop took $took s);" \
      "the unit: $(in_box systemctl show -P ActiveState,SubState tilkicano-door | tr '\n' ' ')" \
      "in the root: $(in_box ps -eo pid,ppid,user,stat,etime,args | grep -e sshd -e door -e tilkicano)" \
      "the client: $(ps -o pid,stat,etime,args --ppid "$hold_pid") $(cat "$work/hold.log")"
  wait "$hold_pid" || fail "the held client: $(cat "$work/hold.log")"
  hold_pid=
  left=$(in_box pgrep -u play -l) && fail "processes of play left after the door stopped: $left"
  [[ $(in_box systemctl show -P ActiveState tilkicano-door) == inactive ]] ||
    fail "the door's stop failed: $(in_box journalctl -u tilkicano-door --no-pager | tail -n 20)"
  lap "the door stopped in $took s: the held conversation $(tail -n 1 "$work/hold.log") within $((SECONDS - stopped)) s"
  check_firewall_table installed
  in_box systemctl start tilkicano-door
  in_box env DEBIAN_FRONTEND=noninteractive apt-get -qq purge -y tilkicano-door > "$work/purge2.log" 2>&1 ||
    { cat "$work/purge2.log"; fail "the purge under systemd failed"; }
  [[ $(in_box systemctl is-active tilkicano-door) != active ]] || fail "the door runs after the purge"
  [[ -z $(in_box systemctl show -P DropInPaths ssh) ]] || fail "the drop-in for ssh.service is left"
  check_firewall_table purged
}

power_off() {
  in_box systemctl poweroff
  wait_for 30 gone "$box_pid" || fail "the booted root did not power off within 30 s"
  wait "$box_pid" || true
  box_pid='' leader=''
  lap "purged under systemd, powered off"
}

build_packages
install_in_fresh_root
check_account_and_key
start_door
converse_and_refuse
stop_door
remove_and_purge
boot_under_systemd
check_recordings_under_systemd
serve_under_systemd
power_off
echo "tilkicano-door $version: built, lintian clean, installed, served over ssh, refused, purged; the same under systemd"
