#!/usr/bin/env bash
# The web page from a clean npm install: the pages of both web presets, the
# memory tool the tests hold the page against, then the page's tests in
# Chromium, Firefox and WebKit.
#
#   bash tests/web/run.sh [--test-page]
#
# --test-page builds only the web-test preset's page, from a clean npm
# install, and runs no test: what the screen reader's tests need.
# TILKICANO_MEMORY_SCREEN names a memory tool already built (the test
# preset's); without it the tool is built in build/web-memory. The tests'
# own settings (TILKICANO_ENGINES and the browsers' paths) pass through.
set -euo pipefail
cd "$(dirname "$0")/../.."

need() {
  command -v "$1" >/dev/null || { echo "$1 is missing: install the Debian package $2" >&2; exit 1; }
}
need node nodejs
need npm npm
need emcmake emscripten
need cmake cmake
need ninja ninja-build

test_page=false
case ${1:-} in
  '') ;;
  --test-page) test_page=true ;;
  *) echo "usage: bash tests/web/run.sh [--test-page]" >&2; exit 2 ;;
esac

(cd platform/web && npm ci --no-audit --no-fund)
if ! $test_page; then
  emcmake cmake --preset web
  cmake --build --preset web
fi
emcmake cmake --preset web-test
cmake --build --preset web-test
$test_page && exit 0

if [[ -z ${TILKICANO_MEMORY_SCREEN:-} ]]; then
  need g++ g++
  cmake -S . -B build/web-memory -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILKICANO_BENCH=OFF -DTILKICANO_TICK_NS=0
  cmake --build build/web-memory --target tilkicano_memory_screen tilkicano
  export TILKICANO_MEMORY_SCREEN=build/web-memory/tests/tilkicano_memory_screen
fi

node --test tests/web/
