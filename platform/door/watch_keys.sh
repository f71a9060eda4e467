#!/bin/sh
# Who may log in as watch, as a part of the door's sshd configuration:
#
#   watch_keys.sh OUTPUT [KEYS | --settings FILE]
#
# writes OUTPUT, which the door's sshd_config includes at its end. Without
# KEYS (or with an empty one) OUTPUT is empty: anyone who reaches the door
# may log in as watch, with no password, and watch any live conversation.
# With KEYS, the absolute path of an authorized_keys file of the operator's,
# watch logs in only with one of its keys. run_door.sh runs it for
# --watch-keys; the installed door's unit runs it at each start and reload
# with --settings /etc/default/tilkicano-door, whose TILKICANO_DOOR_WATCH_KEYS
# names KEYS.
set -eu
if [ $# -lt 1 ] || [ $# -gt 3 ] || { [ $# -eq 3 ] && [ "$2" != --settings ]; }; then
  echo "usage: watch_keys.sh OUTPUT [KEYS | --settings FILE]" >&2
  exit 2
fi
output=$1 keys=${2-}
if [ $# -eq 3 ]; then
  TILKICANO_DOOR_WATCH_KEYS=
  # shellcheck disable=SC1090 # the operator's settings, a file of root's
  . "$3"
  keys=$TILKICANO_DOOR_WATCH_KEYS
fi
if [ -z "$keys" ]; then
  : > "$output"
  exit 0
fi
case $keys in
  /*) ;;
  *) echo "watch-keys: not an absolute path: $keys" >&2; exit 2 ;;
esac
case $keys in
  *[!A-Za-z0-9._/-]*) echo "watch-keys: a path of plain names only: $keys" >&2; exit 2 ;;
esac
if ! [ -f "$keys" ] || ! [ -r "$keys" ]; then
  echo "watch-keys: no file $keys" >&2
  exit 2
fi
# sshd reads the file as watch, and only where no one but root or watch can
# change it or a folder above it.
printf '%s\n' "Match User watch" "  PasswordAuthentication no" "  PermitEmptyPasswords no" \
  "  KbdInteractiveAuthentication no" "  PubkeyAuthentication yes" \
  "  AuthenticationMethods publickey" "  AuthorizedKeysFile $keys" > "$output"
