#!/usr/bin/env bash
# Checks that read the code rather than run it: the C++ layout of
# .clang-format, shellcheck on every shell script, pyflakes on every Python
# file and node's syntax check on every JavaScript file, plain text hygiene,
# and the house's include rules. Prints
# each fault and exits 1 when there is one.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

# Every check reads the tree through git, which knows the files that belong
# to it; outside a work tree of its own (an exported copy, a source package)
# it would read nothing and pass, so it refuses instead.
if [[ $(git rev-parse --show-toplevel 2>/dev/null) != "$(pwd -P)" ]]; then
  echo "lint: cannot run: $(pwd -P) is not the top of a git work tree, and the checks read the tree through git" >&2
  exit 1
fi

faults=0
fault() { printf '%s\n' "$*"; faults=$((faults + 1)); }

# The C++ files are in the formatter's layout.
mapfile -t cpp < <(git ls-files '*.cpp' '*.h')
if ! report=$(clang-format --style=file --dry-run -Werror "${cpp[@]}" 2>&1); then
  printf '%s\n' "$report" | head -n 40
  fault "C++ files differ from .clang-format (run: clang-format -i --style=file FILE)"
fi

# Every shell script, by its name or its first line (the Debian maintainer
# scripts and .ci/run have no .sh), passes shellcheck with .shellcheckrc;
# every Python file passes pyflakes.
shell_scripts=() python_files=()
while IFS= read -r file; do
  [[ -f $file ]] || continue
  case $file in
    *.sh) shell_scripts+=("$file") ;;
    *.py) python_files+=("$file") ;;
    *)
      read -r first < "$file" 2>/dev/null || first=
      if [[ $first =~ ^\#!.*(/|env\ )(ba)?sh([[:space:]]|$) ]]; then
        shell_scripts+=("$file")
      elif [[ $first =~ ^\#!.*python ]]; then
        python_files+=("$file")
      fi ;;
  esac
done < <(git ls-files)
for tool in shellcheck pyflakes3; do
  command -v "$tool" >/dev/null || fault "$tool is not installed (sudo apt-get install $tool)"
done
if command -v shellcheck >/dev/null && ! report=$(shellcheck -x "${shell_scripts[@]}" 2>&1); then
  printf '%s\n' "$report" | head -n 60
  fault "shellcheck finds faults in the shell scripts"
fi
if command -v pyflakes3 >/dev/null && ! report=$(pyflakes3 "${python_files[@]}" 2>&1); then
  printf '%s\n' "$report" | head -n 40
  fault "pyflakes finds faults in the Python files"
fi

# Every JavaScript file, the page's scripts (.js) and the tests' modules
# (.mjs), parses: node --check reads each one without running it.
mapfile -t javascript < <(git ls-files '*.js' '*.mjs')
if ! command -v node >/dev/null; then
  fault "node is not installed (sudo apt-get install nodejs)"
else
  for file in "${javascript[@]}"; do
    [[ -f $file ]] || continue
    if ! report=$(node --check "$file" 2>&1); then
      printf '%s\n' "$report" | head -n 10
      fault "$file: node --check finds a syntax error"
    fi
  done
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
# doors of the rooms below it, nothing else: the arrows of HACKING.md's
# layout. Each folder of platform/ is a room of its own, and no platform
# builds on another. Tests, the test room, fuzzers, benchmarks and tools are
# in no room's library and may open any header.
declare -A below=([console]="" [terminal]="console" [presentation]="console"
                  [stage]="console presentation" [jokes]="console presentation stage"
                  [games]="console presentation stage"
                  [conversation]="console presentation stage jokes games"
                  [platform]="console terminal presentation stage jokes games conversation")
# The room of a path: its first folder, or its first two under platform/.
room_of() {
  local top=${1%%/*} rest=${1#*/}
  if [[ $top == platform && $rest == */* ]]; then room="platform/${rest%%/*}"; else room=$top; fi
}
while IFS=: read -r file number included; do
  room_of "$included"
  target=$room kind=${room%%/*}
  room_of "$file"
  [[ -v below[$kind] && $target != "$room" ]] || continue
  if [[ $kind == platform || " ${below[${room%%/*}]} " != *" $kind "* ]]; then
    fault "$file:$number: $room/ includes $included, from a room it does not build on"
  elif [[ $included != "$target/$target.h" ]]; then
    fault "$file:$number: $room/ includes $included, which is not the door of $target/"
  fi
done < <(git grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' -- "${!below[@]}" ':!*_test.cpp' |
           sed -E 's/^([^:]*:[0-9]+):.*"([^"]*)".*/\1:\2/')

# The door shell's room builds on the byte layer alone (the reader of
# recordings and the filter of their output): its code includes its own
# headers, terminal's door and the system's, no other platform room and no
# other room of the program.
while IFS= read -r line; do
  fault "$line: platform/door/ includes a header that is not its own or terminal/terminal.h"
done < <(git grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' -- 'platform/door/' ':!*_test.cpp' |
           grep -vE ':[[:space:]]*#[[:space:]]*include[[:space:]]*"(platform/door/|terminal/terminal\.h")')

if ((faults)); then
  echo "lint: $faults fault(s)"
  exit 1
fi
echo "lint: clean"
