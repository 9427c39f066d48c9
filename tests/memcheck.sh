#!/usr/bin/env bash
# Runs every test executable of a build directory under valgrind memcheck: no invalid access,
# no read of uninitialised memory, no definitely lost block. Blocks still reachable at exit (the
# singletons the library never destroys) are not errors.
#   tests/memcheck.sh [BUILD_DIR]     (default build/memcheck)
# A missing BUILD_DIR is configured and built first (RelWithDebInfo, no sanitizers: valgrind
# cannot run sanitized programs). ORVO_MEMCHECK_FILTER is passed to every test as --gtest_filter;
# by default every test runs but those comparing with long double: valgrind computes long double
# in double precision, so their reference values are not what the hardware gives.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/memcheck}
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed" >&2; exit 2; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_BUILD_TOOLS=OFF \
    >/dev/null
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
  # Death tests fork; their children end by design and are not checked. Tests that replace
  # malloc or operator new themselves (to count or fail allocations) keep their replacements
  # (nouserintercepts); memcheck still sees the C library's malloc underneath. The tests run
  # where ctest runs them, in the tests' build directory.
  (cd "$(dirname "$t")" && valgrind --tool=memcheck --error-exitcode=99 \
    --soname-synonyms=somalloc=nouserintercepts --leak-check=full \
    --errors-for-leak-kinds=definite --show-leak-kinds=definite --track-origins=yes \
    --child-silent-after-fork=yes --log-file="$logs/$name.valgrind" \
    "./$name" --gtest_brief=1 \
    --gtest_filter="${ORVO_MEMCHECK_FILTER:--*AgainstExtendedPrecision*}") \
    >"$logs/$name.out" 2>&1 || rc=$?
  verdict=ok
  [ $rc -eq 0 ] || verdict="FAILED ($rc)"
  printf '%-40s %4ss  %s\n' "$name" "$(( $(date +%s) - start ))" "$verdict"
  if [ $rc -ne 0 ]; then
    failed+=("$name")
    errors='Invalid|Conditional|Use of|Syscall|Mismatched|Source and dest|.* definitely lost in'
    grep -E "^==[0-9]+== ($errors)" "$logs/$name.valgrind" | head -5 || true
    tail -3 "$logs/$name.out" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "memcheck: ${#failed[@]} failing: ${failed[*]} (logs in $logs)"
  exit 1
fi
echo "memcheck: all tests clean"
