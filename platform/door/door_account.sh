#!/bin/sh
# The account of a door: a system account whose login shell is the door
# shell, /door (or, for the watchers' account, the watch shell, /watch), a
# path inside the chroot (sshd runs it there; outside the
# chroot no such file exists), whose home is the chroot's root, read-only,
# and whose password is empty, so that the door's sshd lets it in with no
# prompt (the machine's own sshd refuses empty passwords). An account of
# that name made for something else, known by another login shell, is never
# taken over, locked or removed.
#
#   door_account.sh make NAME [SHELL]     makes the account, or takes the door's
#                                         own one as it is; empties its password
#   door_account.sh check NAME [SHELL]    status 0 when NAME is a door's account
#                                         ready for logins: home /, the shell,
#                                         no password
#   door_account.sh lock NAME [SHELL]     locks the door's account's password
#   door_account.sh remove NAME [SHELL]   removes the door's account and its group
#
# SHELL is /door unless it is given.
#
# The package's maintainer scripts and the door of a build tree both use it.
# adduser is no essential package and may be gone when the package is
# purged: each step falls back on the tools of passwd, and lock and remove
# never fail.
set -eu

shell=/door

usage() {
  echo "usage: door_account.sh make|check|lock|remove NAME [SHELL]" >&2
  exit 2
}

# ours NAME: true when NAME is an account whose login shell is the door shell.
ours() { [ "$(getent passwd "$1" | cut -d: -f7)" = "$shell" ]; }

make_account() {
  if getent passwd "$1" > /dev/null; then
    if ! ours "$1"; then
      echo "tilkicano-door: an account '$1' exists with another login shell;" \
        "the door will not take it over" >&2
      exit 1
    fi
  else
    # Both tools warn that the shell is missing: it is, outside the chroot.
    if command -v adduser > /dev/null; then
      warnings=$(adduser --quiet --system --group --home / --no-create-home \
        --shell "$shell" --gecos 'tilkicano SSH door' "$1" 2>&1 > /dev/null) ||
        {
          printf '%s\n' "$warnings" >&2
          exit 1
        }
    else
      warnings=$(useradd --system --user-group --no-create-home --home-dir / \
        --shell "$shell" --comment 'tilkicano SSH door' "$1" 2>&1 > /dev/null) ||
        {
          printf '%s\n' "$warnings" >&2
          exit 1
        }
    fi
    [ -z "$warnings" ] || printf '%s\n' "$warnings" | grep -v "shell '$shell'" >&2 || true
  fi
  passwd --quiet --delete "$1" > /dev/null
}

check_account() {
  [ "$(getent passwd "$1" | cut -d: -f6,7)" = "/:$shell" ] &&
    [ -z "$(getent shadow "$1" | cut -d: -f2)" ]
}

lock_account() {
  if ours "$1"; then
    passwd --quiet --lock "$1" > /dev/null 2>&1 || usermod -L "$1" 2> /dev/null || true
  fi
}

# deluser talks of a crontab it does not find, so the account is checked
# instead of its output shown.
remove_account() {
  ours "$1" || return 0
  deluser --quiet --system "$1" > /dev/null 2>&1 || userdel "$1" 2> /dev/null || true
  if getent passwd "$1" > /dev/null; then
    echo "tilkicano-door: the account '$1' could not be removed" >&2
  elif ! getent group "$1" > /dev/null; then
    :
  elif command -v delgroup > /dev/null; then
    delgroup --quiet --system --only-if-empty "$1" > /dev/null 2>&1 || true
  else
    groupdel "$1" 2> /dev/null || true
  fi
}

[ $# -eq 2 ] || [ $# -eq 3 ] || usage
case $2 in
  '' | -* | *[!a-z0-9_-]*) usage ;;
esac
if [ $# -eq 3 ]; then
  case $3 in
    /door | /watch) shell=$3 ;;
    *) usage ;;
  esac
fi
case $1 in
  make) make_account "$2" ;;
  check) check_account "$2" ;;
  lock) lock_account "$2" ;;
  remove) remove_account "$2" ;;
  *) usage ;;
esac
