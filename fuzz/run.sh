#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a few seconds each
# (default 5, or the first argument), each in a corpus folder of its own that
# is thrown away afterwards. Exits non-zero at the first target that finds a
# fault, or when no target was built.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}

cmake --preset fuzz
cmake --build --preset fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t fuzzers < <(find "$PWD/build/fuzz" -type f -name '*_fuzz' -perm -u+x | sort)
((${#fuzzers[@]})) || { echo "no fuzz targets were built" >&2; exit 1; }
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  mkdir -p "$work/$name"
  echo "$name"
  # pipefail: the status is the fuzzer's, not tail's.
  (cd "$work/$name" && "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 . 2>&1 | tail -n 3)
done
