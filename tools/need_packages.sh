#!/usr/bin/env bash
# Installs those of the named Debian packages that are not installed yet, in
# one apt-get command (some packages conflict when installed one after the
# other, but not together), and does nothing when all are there. As an
# ordinary user it asks sudo for the install.
#
#   tools/need_packages.sh PACKAGE...
set -euo pipefail

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

as_root=()
((EUID == 0)) || as_root=(sudo)
printf '\n=== installing %s\n' "${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
