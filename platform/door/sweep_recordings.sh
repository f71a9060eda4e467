#!/usr/bin/env bash
# The sweep of the door's recordings folder, run as root by the door's timer:
#
#   sweep_recordings.sh FOLDER DAYS BYTES
#
# Removes the recordings not written to for DAYS days, the markers of ended
# conversations (a live conversation's door shell holds its NAME.live
# locked), and any file that is not a recording's; then, oldest first, ended
# recordings until the folder holds at most BYTES. A live conversation's
# files are never removed, and neither is a marker younger than a minute,
# which its door shell may be about to lock.
set -euo pipefail

(($# == 3)) || { sed -n '4s/^# \{0,1\}//p' "$0" >&2; exit 2; }
folder=$1 days=$2 bytes=$3
[[ $days =~ ^[1-9][0-9]{0,4}$ ]] || { echo "sweep_recordings.sh: not a number of days: $days" >&2; exit 2; }
[[ $bytes =~ ^[1-9][0-9]{0,15}$ ]] || { echo "sweep_recordings.sh: not a size: $bytes" >&2; exit 2; }
cd "$folder"

name='[0-9a-f]{32}'
lives() { [[ -n $(find "$1" -maxdepth 0 -mmin -1) ]] || ! flock --nonblock --shared "$1" true; }

# Markers of ended conversations, and files that are no recording's.
for file in *; do
  [[ -f $file && ! -L $file ]] || { [[ -L $file ]] && rm -f -- "$file"; continue; }
  if [[ $file =~ ^$name\.live$ ]]; then
    lives "$file" || rm -f -- "$file"
  elif [[ ! $file =~ ^$name\.cast$ ]]; then
    rm -f -- "$file"
  fi
done

# Ended recordings, oldest first, with their sizes; the old ones go.
total=$(find . -maxdepth 1 -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
while read -r _ size file; do
  if [[ -n $(find "$file" -maxdepth 0 -mmin +$((days * 1440))) ]] || ((total > bytes)); then
    rm -f -- "$file"
    total=$((total - size))
  fi
done < <(for file in *.cast; do
           [[ -f $file && ! -e ${file%.cast}.live ]] && find "$file" -maxdepth 0 -printf '%T@ %s %p\n'
         done | sort -n)
exit 0
