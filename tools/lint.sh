#!/usr/bin/env bash
# Checks that read the code rather than run it: the C++ layout of
# .clang-format, plain text hygiene, and the house's include rules. Prints
# each fault and exits 1 when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."

faults=0
fault() { printf '%s\n' "$*"; faults=$((faults + 1)); }

# The C++ files are in the formatter's layout.
mapfile -t cpp < <(git ls-files '*.cpp' '*.h')
if ! report=$(clang-format --style=file --dry-run -Werror "${cpp[@]}" 2>&1); then
  printf '%s\n' "$report" | head -n 40
  fault "C++ files differ from .clang-format (run: clang-format -i --style=file FILE)"
fi

# Text files end with a line end and have no tabs or trailing blanks.
# Makefiles need their tabs; Markdown may end a line with two blanks.
while IFS= read -r file; do
  [[ -f $file ]] || continue
  grep -Iq . "$file" 2>/dev/null || continue  # binary or empty
  [[ -z $(tail -c 1 "$file") ]] || fault "$file: no line end at the end of the file"
  case $file in
    debian/rules | *Makefile | *.mk) ;;
    *) if line=$(grep -n -m 1 $'\t' "$file"); then fault "$file:${line%%:*}: a tab"; fi ;;
  esac
  case $file in
    *.md) ;;
    *) if line=$(grep -nE -m 1 '[[:blank:]]+$' "$file"); then fault "$file:${line%%:*}: trailing blanks"; fi ;;
  esac
done < <(git ls-files | grep -vE '(^|/)package-lock\.json$')

# The include rule: only the platform rooms make system calls or read the
# clock. Benchmarks drive the real program in a pseudo-terminal and time it.
system_headers='termios\.h|unistd\.h|signal\.h|csignal|poll\.h|sys/[a-z_]+\.h|time\.h|ctime|chrono|thread|fcntl\.h|pty\.h|emscripten(/[a-z_]+)?\.h'
while IFS= read -r line; do
  fault "$line: a system header outside platform/"
done < <(git grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($system_headers)>" -- '*.cpp' '*.h' \
           ':!platform/' ':!bench/')
# No room includes a platform's or the test room's headers, apart from the
# tests, tools and benchmarks that are built on them.
while IFS= read -r line; do
  fault "$line: the product includes a platform or test header"
done < <(git grep -nE '#include "(platform|testing)/' -- '*.cpp' '*.h' \
           ':!platform/' ':!testing/' ':!tests/' ':!tools/' ':!bench/' ':!fuzz/' ':!*_test.cpp')

# The rooms and their doors. A room's code includes its own headers and the
# doors of the rooms below it, nothing else: the arrows of the README's
# layout. Tests, the test room, fuzzers, benchmarks and tools are in no
# room's library and may open any header.
declare -A below=([console]="" [terminal]="console" [presentation]="console"
                  [stage]="console presentation" [jokes]="console presentation stage"
                  [games]="console presentation stage"
                  [conversation]="console presentation stage jokes games"
                  [platform]="console terminal presentation stage jokes games conversation")
while IFS=: read -r file number included; do
  room=${file%%/*} target=${included%%/*}
  [[ -v below[$target] && $target != "$room" ]] || continue
  if [[ " ${below[$room]} " != *" $target "* ]]; then
    fault "$file:$number: $room/ includes $included, from a room it does not build on"
  elif [[ $included != "$target/$target.h" ]]; then
    fault "$file:$number: $room/ includes $included, which is not the door of $target/"
  fi
done < <(git grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' -- "${!below[@]}" ':!*_test.cpp' |
           sed -E 's/^([^:]*:[0-9]+):.*"([^"]*)".*/\1:\2/')

# The door shell's room stands alone: its code includes its own headers and
# the system's, no other platform room and no room of the program.
while IFS= read -r line; do
  fault "$line: platform/door/ includes a header that is not its own"
done < <(git grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' -- 'platform/door/' |
           grep -vE ':[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/door/')

if ((faults)); then
  echo "lint: $faults fault(s)"
  exit 1
fi
echo "lint: clean"
