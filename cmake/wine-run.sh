#!/usr/bin/env bash
# The test emulator of the Windows cross-build: runs a Windows program under Wine and passes on
# its standard output without the CR of its text-mode CR LF line ends (GoogleTest's CMake test
# listing reads LF lines). Output goes through a file, not a pipe: Wine's service processes,
# when this run starts them, inherit the descriptor and would hold a pipe open.
out=$(mktemp "${TMPDIR:-/tmp}/orvo-wine.XXXXXX") || exit 2
wine "$@" >"$out"
rc=$?
tr -d '\r' <"$out"
rm -f "$out"
exit "$rc"
