#!/usr/bin/env bash
# Installs the Debian packages a job needs, when any is missing (run as root on a fresh machine).
#
# usage: scripts/deps.sh [main|test|bench|all|windows]
#   main     the library, the orvo tool and the consumer example: cmake (with make), g++
#   test     main + GoogleTest, clang with libFuzzer (fuzz targets), valgrind (memory check),
#            python3 (JSON checks of the tool, header examples), doxygen and graphviz (API
#            reference check), a de_DE locale (stream tests), pkg-config, dpkg-dev and lintian
#            (the packages and their consumers), chromium (the SVGs and the reference opened
#            in a headless browser)
#   bench    main + Google Benchmark
#   all      main, test and bench (the default)
#   windows  the cross-build of scripts/test-windows.sh: cmake, ninja, MinGW-w64 (posix
#            threads) and its tools, Wine (64-bit) and the GoogleTest sources
set -euo pipefail
job=${1:-all}
case "$job" in
  main | test | bench | all | windows) ;;
  *)
    echo "usage: $0 [main|test|bench|all|windows]" >&2
    exit 2
    ;;
esac
wants() {  # JOB...: true when the job asked for is one of these
  local j
  for j in "$@"; do [ "$job" = "$j" ] && return 0; done
  return 1
}

need=()
command -v cmake >/dev/null || need+=(cmake)
# The preset of the main job takes CMake's default generator (make); the others take Ninja.
if wants main all; then
  command -v make >/dev/null || need+=(make)
fi
if ! wants main; then
  command -v ninja >/dev/null || need+=(ninja-build)
fi
if ! wants windows; then
  command -v g++ >/dev/null || need+=(g++)
fi
if wants test all; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
  # The fuzz targets need clang with its libFuzzer runtime; the memory check needs valgrind.
  command -v clang++ >/dev/null || need+=(clang)
  if ! command -v clang++ >/dev/null ||
    [ ! -f "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)" ]; then
    need+=(libclang-rt-dev)
  fi
  command -v valgrind >/dev/null || need+=(valgrind)
  # The line coverage of the library, reported after the sanitizer stage's tests.
  command -v gcovr >/dev/null || need+=(gcovr)
  command -v python3 >/dev/null || need+=(python3)
  # The API reference check (docs_reference): Doxygen, and graphviz for its class diagrams.
  command -v doxygen >/dev/null || need+=(doxygen)
  command -v dot >/dev/null || need+=(graphviz)
  # The packages: pkg-config for the consumer built without CMake, dpkg-dev (dpkg-shlibdeps)
  # for the .deb's dependencies, lintian to check it.
  command -v pkg-config >/dev/null || need+=(pkg-config)
  command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
  command -v lintian >/dev/null || need+=(lintian)
  # tests/browser_check.sh: orvo profile's pictures and the reference's main pages in headless
  # Chromium.
  command -v chromium >/dev/null || need+=(chromium)
fi
if wants bench all; then
  [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
fi
if wants windows; then
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
  command -v x86_64-w64-mingw32-gendef >/dev/null || command -v gendef >/dev/null ||
    need+=(mingw-w64-tools)
  command -v wine >/dev/null && command -v wineserver >/dev/null || need+=(wine64)
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
# On a fresh machine automatic updates often hold the package manager's locks for minutes: wait
# for them rather than fail. dpkg's lock is waited for by apt itself (DPkg::Lock::Timeout); the
# lock of the package lists is not, so a run that could not take it is tried again.
lock_wait=900  # seconds; an unattended upgrade of a new machine can take this long
apt() {
  local waited=0 log
  log=$(mktemp)
  until DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=$lock_wait \
    "$@" 2>"$log"; do
    if ! grep -qi 'lock' "$log" || [ $waited -ge $lock_wait ]; then
      cat "$log" >&2
      rm -f "$log"
      return 1
    fi
    [ $waited -eq 0 ] && echo "waiting for the package manager's lock (another apt or dpkg runs)"
    sleep 10
    waited=$((waited + 10))
  done
  cat "$log" >&2
  rm -f "$log"
}
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  apt update -qq
  apt install -y -qq "${need[@]}"
fi
# The stream tests check number texts under a process locale with a decimal comma.
if wants test all && ! locale -a 2>/dev/null | grep -i '^de_DE\.utf-\?8$' >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    command -v localedef >/dev/null || apt install -y -qq locales
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: no de_DE locale; that stream test will skip"
  fi
fi
