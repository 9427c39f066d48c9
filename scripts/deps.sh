#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing (run as root on a fresh machine).
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
# The fuzz targets need clang with its libFuzzer runtime; the memory check needs valgrind.
command -v clang++ >/dev/null || need+=(clang)
if ! command -v clang++ >/dev/null ||
  [ ! -f "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)" ]; then
  need+=(libclang-rt-dev)
fi
command -v valgrind >/dev/null || need+=(valgrind)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
# The stream tests check number texts under a process locale with a decimal comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    command -v localedef >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq locales
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: no de_DE locale; that stream test will skip"
  fi
fi
