#!/usr/bin/env bash
# The page heard through Orca in Firefox ESR and in Chromium (reader_test.py),
# on the page of the web-test preset, held against the memory tool's
# transcript. Orca runs once per user: the runs go one after another, and
# nothing else may run Orca as this user meanwhile.
#
#   bash tests/reader/run.sh
#
# TILKICANO_PAGE names the page (default build/web-test/page, built by
# tests/web/run.sh), TILKICANO_MEMORY_SCREEN the memory tool (default the
# test preset's).
set -euo pipefail
cd "$(dirname "$0")/../.."

page=${TILKICANO_PAGE:-build/web-test/page}
tool=${TILKICANO_MEMORY_SCREEN:-build/test/tests/tilkicano_memory_screen}
as_root=()
((EUID == 0)) || as_root=(sudo)
[[ -f $page/index.html ]] || { echo "no page in $page: run tests/web/run.sh first" >&2; exit 1; }
[[ -x $tool ]] || { echo "no memory tool at $tool: build the test preset first" >&2; exit 1; }
# Orca's voice follows the locale: the Turkish one, made once.
locale -a | grep -qx tr_TR.utf8 || "${as_root[@]}" localedef -i tr_TR -f UTF-8 tr_TR.UTF-8
exec /usr/bin/python3 tests/reader/reader_test.py --page "$page" --memory "$tool" "$@"
