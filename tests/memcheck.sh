#!/usr/bin/env bash
# Runs every test executable of a build directory under valgrind memcheck: no invalid access,
# no read of uninitialised memory, no definitely lost block. Blocks still reachable at exit (the
# singletons the library never destroys) are not errors.
#   tests/memcheck.sh [BUILD_DIR]     (default build/memcheck)
# A missing BUILD_DIR is configured and built first (RelWithDebInfo, no sanitizers: valgrind
# cannot run sanitized programs). ORVO_MEMCHECK_FILTER is passed to every test as --gtest_filter
# (default: all tests).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/memcheck}
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed" >&2; exit 2; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_BUILD_TOOLS=OFF >/dev/null
fi
cmake --build "$build" -j2 >/dev/null

tests=$(find "$build/tests" -maxdepth 1 -type f -name '*_test' -perm -u+x | sort)
[ -n "$tests" ] || { echo "memcheck: no test executables under $build/tests" >&2; exit 2; }

logs=$(cd "$build" && pwd)/memcheck-logs
mkdir -p "$logs"
failed=()
for t in $tests; do
  name=$(basename "$t")
  start=$(date +%s)
  rc=0
  # Death tests fork; their children end by design and are not checked. The tests run where
  # ctest runs them, in the tests' build directory.
  (cd "$(dirname "$t")" && valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite --show-leak-kinds=definite --track-origins=yes \
    --child-silent-after-fork=yes --log-file="$logs/$name.valgrind" \
    "./$name" --gtest_brief=1 --gtest_filter="${ORVO_MEMCHECK_FILTER:-*}") \
    >"$logs/$name.out" 2>&1 || rc=$?
  printf '%-40s %4ss  %s\n' "$name" "$(( $(date +%s) - start ))" "$([ $rc -eq 0 ] && echo ok || echo "FAILED ($rc)")"
  if [ $rc -ne 0 ]; then
    failed+=("$name")
    grep -E '^==[0-9]+== (Invalid|Conditional|Use of|Syscall|Mismatched|Source and destination|[0-9,]+ bytes in [0-9,]+ blocks are definitely)' \
      "$logs/$name.valgrind" | head -5 || true
    tail -3 "$logs/$name.out" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "memcheck: ${#failed[@]} failing: ${failed[*]} (logs in $logs)"
  exit 1
fi
echo "memcheck: all tests clean"
