#!/usr/bin/env bash
# The test emulator of the Windows cross-build: runs a Windows program under Wine and passes on
# its standard output without the CR of its text-mode CR LF line ends (GoogleTest's CMake test
# listing reads LF lines). Output goes through a file, not a pipe: Wine's service processes,
# when this run starts them, inherit the descriptor and would hold a pipe open.
# Now and then Wine fails to start a program at all (no output, an error status) while many
# start at once; such a run is tried once more. A program that printed anything is not retried.
out=$(mktemp "${TMPDIR:-/tmp}/orvo-wine.XXXXXX") || exit 2
wine "$@" >"$out"
rc=$?
if [ "$rc" -ne 0 ] && [ ! -s "$out" ]; then
  sleep 1
  wine "$@" >"$out"
  rc=$?
fi
tr -d '\r' <"$out"
rm -f "$out"
exit "$rc"
