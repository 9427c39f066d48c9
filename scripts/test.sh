#!/usr/bin/env bash
# All tests: the unit tests in Release, again under AddressSanitizer + UndefinedBehaviorSanitizer,
# TSan over the threaded code, valgrind memcheck over every test program, a short run of every
# fuzz target, then the example programs and the orvo tool from the installed package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=2

echo "== release build and tests"
cmake --preset release -DORVO_BUILD_TESTS=ON >/dev/null
cmake --build --preset release
ctest --preset release -j "$jobs"
echo "== the numerical tests again on the portable (scalar) kernels: the same bits as the vector ones"
ORVO_PORTABLE_KERNELS=1 ctest --preset release -j "$jobs" -R '^Orvo(Simd|Sparse|Matrix|GaussJordan)'

echo "== the same bits under -march=native: solver outputs and numerical tests of a build with FMA"
tests/native_bits.sh build/release build/native

echo "== sanitizer build and tests (the library instrumented for line coverage too)"
cmake --preset asan -DORVO_COVERAGE=ON >/dev/null
find build/asan -name '*.gcda' -delete
cmake --build --preset asan
ctest --preset asan -j "$jobs"
echo "== line coverage of the library by those tests: build/coverage/index.html"
mkdir -p build/coverage
gcovr -r . --object-directory build/asan --filter 'OrvoUtilities/' -j "$jobs" \
  --html-details build/coverage/index.html --txt build/coverage/summary.txt --print-summary |
  grep -E '^(lines|functions|branches):'

echo "== thread sanitizer on the threaded code"
cmake --preset tsan >/dev/null
tsan_tests=$(cd tests && ls *_test.cpp | grep -E 'Thread|Sparse' | sed 's/\.cpp$//' || true)
if [ -n "$tsan_tests" ]; then
  cmake --build --preset tsan --target $tsan_tests
  for t in $tsan_tests; do TSAN_OPTIONS=halt_on_error=1 "build/tsan/tests/$t" --gtest_brief=1; done
fi

echo "== valgrind memcheck of the unit tests (the release build's test programs)"
tests/memcheck.sh build/release

echo "== fuzzing, 60 s per target"
fuzz/run 60

echo "== examples against the installed package"
rm -rf _install build/examples
cmake --install build/release --prefix "$PWD/_install" >/dev/null
examples/run.sh _install build/examples
tests/cli/run_cli_tests.sh _install/bin/orvo tests/fixtures/cli

echo "== the README's steps 1 to 3 as printed (scripts/main.sh, in build/main)"
rm -rf build/main/demo
scripts/main.sh build/main/demo >build/main-job.log 2>&1 || { cat build/main-job.log; exit 1; }
grep -E '^my_module linked' build/main-job.log

echo "== profile pictures and the reference's main pages in headless Chromium (build/browser)"
tests/browser_check.sh build/release/tools/orvo build/release/docs/check/html build/browser

echo "== packages: .deb (lintian) unpacked into a scratch root, consumers built against it"
scripts/test-packages.sh

scripts/test-windows.sh

echo "== all tests passed"
