#!/bin/bash
# The door's own nftables table: a cap on each player's address at the
# door's port, before sshd sees a byte. As root:
#
#   door_firewall.sh start [SSHD_CONFIG [SETTINGS]]
#   door_firewall.sh stop
#   door_firewall.sh load --port PORT [--port PORT]... [--live N] [--new N] [--keys N]
#   door_firewall.sh print --port PORT [--port PORT]... [--live N] [--new N] [--keys N]
#
# start is the installed door's (its unit runs it before sshd starts and at
# each reload): the ports are those sshd takes from SSHD_CONFIG
# (/etc/tilkicano-door/sshd_config), the numbers and the switch come from
# SETTINGS (/etc/default/tilkicano-door); with TILKICANO_DOOR_FIREWALL=no
# there, it removes the table instead. stop removes the table. load is the
# build tree's door's (platform/door/run_door.sh --firewall) and takes the
# numbers as options; print writes the table that load would load.
#
# The table, inet tilkicano_door, is the door's alone: it never touches the
# machine's other tables, and a packet must pass every table, so its rejects
# hold whatever the machine's own rules accept. For each new TCP connection
# to the door's port it counts, per IPv4 address and per IPv6 /64 (what one
# household or one school gets), the live connections (logged in or not,
# with a shell or without: every connection the kernel tracks) and the new
# ones of the last minute. Over either cap the connection is reset at once,
# so that a refused client ends at once instead of hanging.
#
# Each count lives in a set of at most --keys addresses (or /64s) that
# forgets an address once it no longer matters, so that a flood from many
# addresses (a SYN's source address costs nothing to forge) fills it only
# for a while:
# - the rate's sets (limit) forget an address when its bucket would be full
#   again, as many seconds after its last new connection as the rate takes
#   to refill the burst: a new element starts with a full bucket, so nothing
#   is lost. The kernel times them out.
# - the live count's sets (ct count) have no timeout, and may not: the
#   kernel refuses a timeout on a set of ct count, since an element that
#   timed out while its connections live would start again from nothing and
#   let an address hold twice its cap. Instead the kernel's collector of a
#   dynamic set removes an element once the connections it counts have all
#   ended (half-open ones when conntrack gives them up), so each element
#   lives exactly as long as it counts something.
# While a set is full, an address it does not hold is refused rather than
# let through uncounted: a flood then keeps newcomers out for as long as it
# lasts (as it does anyway once sshd's MaxStartups are taken), but never
# switches the cap off for an address that is there to take more than its
# share.
set -euo pipefail

table=tilkicano_door
live=16 new=30 keys=65536

die() { echo "door-firewall: $*" >&2; exit 1; }
usage() { sed -n '4,8s/^# \{0,1\}//p' "$0" >&2; exit 2; }
count() { [[ $2 =~ ^[1-9][0-9]{0,5}$ ]] || die "$1: not a count: $2"; }

# The table, whole: the rate first, so that a connection refused for its
# rate is not counted as live. After each update or add, the lookup refuses
# what a full set could not take.
ruleset() {
  local ports refill
  ports=$(IFS=,; echo "${ports_list[*]}")
  refill=$(((60 * live + new - 1) / new))
  cat << EOF
table inet $table
delete table inet $table
table inet $table {
  set new4 { type ipv4_addr; size $keys; flags dynamic,timeout; timeout ${refill}s; }
  set new6 { type ipv6_addr; size $keys; flags dynamic,timeout; timeout ${refill}s; }
  set live4 { type ipv4_addr; size $keys; flags dynamic; }
  set live6 { type ipv6_addr; size $keys; flags dynamic; }
  chain input {
    type filter hook input priority filter; policy accept;
    tcp dport { $ports } ct state new update @new4 { ip saddr limit rate over $new/minute burst $live packets } counter reject with tcp reset
    tcp dport { $ports } ct state new ip saddr != @new4 counter reject with tcp reset
    tcp dport { $ports } ct state new update @new6 { ip6 saddr and ffff:ffff:ffff:ffff:: limit rate over $new/minute burst $live packets } counter reject with tcp reset
    tcp dport { $ports } ct state new ip6 saddr and ffff:ffff:ffff:ffff:: != @new6 counter reject with tcp reset
    tcp dport { $ports } ct state new add @live4 { ip saddr ct count over $live } counter reject with tcp reset
    tcp dport { $ports } ct state new ip saddr != @live4 counter reject with tcp reset
    tcp dport { $ports } ct state new add @live6 { ip6 saddr and ffff:ffff:ffff:ffff:: ct count over $live } counter reject with tcp reset
    tcp dport { $ports } ct state new ip6 saddr and ffff:ffff:ffff:ffff:: != @live6 counter reject with tcp reset
  }
}
EOF
}

# The first line makes the table if it is missing, so that deleting it never
# fails: nothing else of the machine's rules is named.
unload() { printf 'table inet %s\ndelete table inet %s\n' "$table" "$table" | nft -f -; }
load() {
  # One transaction: the old table, if any, is replaced whole.
  ruleset | nft -f - || die "nft could not load the table inet $table"
}
need_nft() { command -v nft > /dev/null || die "needs nft: apt-get install nftables"; }

ports_list=()
options() {
  while (($#)); do
    (($# >= 2)) || usage
    case $1 in
      --port)
        if ! [[ $2 =~ ^[0-9]{1,5}$ ]] || (($2 < 1 || $2 > 65535)); then die "--port: not a port: $2"; fi
        ports_list+=("$2") ;;
      --live) count --live "$2"; live=$2 ;;
      --new) count --new "$2"; new=$2 ;;
      --keys) count --keys "$2"; keys=$2 ;;
      *) usage ;;
    esac
    shift 2
  done
  ((${#ports_list[@]})) || die "no --port"
}

(($#)) || usage
action=$1
shift
case $action in
  start)
    config=${1:-/etc/tilkicano-door/sshd_config} settings=${2:-/etc/default/tilkicano-door}
    TILKICANO_DOOR_FIREWALL=yes
    TILKICANO_DOOR_LIVE_PER_ADDRESS=$live
    TILKICANO_DOOR_NEW_PER_MINUTE=$new
    TILKICANO_DOOR_ADDRESSES=$keys
    if [[ -f $settings ]]; then
      # shellcheck disable=SC1090 # the administrator's settings, root's file
      . "$settings"
    fi
    need_nft
    case $TILKICANO_DOOR_FIREWALL in
      no)
        unload
        echo "door-firewall: off (TILKICANO_DOOR_FIREWALL=no in $settings): no cap per address"
        exit 0 ;;
      yes) ;;
      *) die "TILKICANO_DOOR_FIREWALL in $settings is yes or no, not: $TILKICANO_DOOR_FIREWALL" ;;
    esac
    # The ports sshd itself takes from its configuration, from Port and
    # ListenAddress lines alike.
    for port in $(/usr/sbin/sshd -T -f "$config" | sed -n 's/^listenaddress .*:\([0-9]\{1,\}\)$/\1/p' | sort -un); do
      ports_list+=(--port "$port")
    done
    ((${#ports_list[@]})) || die "sshd names no port in $config"
    set -- "${ports_list[@]}" --live "$TILKICANO_DOOR_LIVE_PER_ADDRESS" --new "$TILKICANO_DOOR_NEW_PER_MINUTE" --keys "$TILKICANO_DOOR_ADDRESSES"
    ports_list=()
    options "$@"
    load
    echo "door-firewall: table inet $table on port ${ports_list[*]}: $live live and $new new connections a minute per address, $keys addresses kept"
    ;;
  stop | unload) (($# == 0)) || usage; need_nft; unload ;;
  load) options "$@"; need_nft; load ;;
  print) options "$@"; ruleset ;;
  *) usage ;;
esac
