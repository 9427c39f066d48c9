#!/usr/bin/env bash
# The packages as users get them: the Debian packages made by CPack (preset deb) and checked by
# lintian, unpacked into a scratch root (nothing is installed on the machine); examples/consumer
# built against them as C++17 with g++ and with clang++ through CMake's package, and once more
# through pkg-config; then the README's pkg-config lines, as printed, against the package that
# scripts/main.sh installed (README step 1). Run by scripts/test.sh after scripts/main.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

cmake --preset deb >/dev/null
cmake --build --preset deb >/dev/null
rm -f build/deb/*.deb
(cd build/deb && cpack >/dev/null)
# lintian warns on stderr when run as root; its findings go to stdout.
lintian --fail-on error,warning build/deb/*.deb 2>/dev/null
echo "lintian: nothing to report on $(cd build/deb && ls *.deb | tr '\n' ' ')"

root=$PWD/build/deb/root
rm -rf "$root"
for package in build/deb/*.deb; do dpkg -x "$package" "$root"; done
libdir=$(dirname "$(find "$root" -name libOrvoUtilities.so.1)")
LD_LIBRARY_PATH=$libdir "$root/usr/bin/orvo" --version | sed -n 1p  # sed reads on, so orvo never writes into a closed pipe

check() {  # NAME PROGRAM: runs it against the unpacked library, compares with expected.txt
  LD_LIBRARY_PATH=$libdir "$2" | diff -u examples/consumer/expected.txt - ||
    { echo "FAILED: $1 printed something else" >&2; exit 1; }
  echo "ok: $1"
}
for cxx in g++ clang++; do
  bin=build/deb/consumer-$cxx
  cmake -S examples/consumer -B "$bin" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$cxx \
    -DCMAKE_CXX_STANDARD=17 -DCMAKE_PREFIX_PATH="$root/usr" -UOrvoUtilities_DIR >/dev/null
  cmake --build "$bin" >/dev/null
  check "examples/consumer, C++17, $cxx, CMake package from the .deb" "$bin/orvo_consumer"
done
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046  # the flags are meant to split
c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -o build/deb/consumer-pkg-config \
  examples/consumer/main.cpp $(pkg-config --cflags --libs OrvoUtilities)
check "examples/consumer, C++17, pkg-config from the .deb" build/deb/consumer-pkg-config
unset PKG_CONFIG_PATH

# The README's lines, with its main.cpp, in the folder where scripts/main.sh wrote them.
(cd build/main/readme-code && HOME=$(cd ../home && pwd) bash -e pkg-config.sh >/dev/null)
echo "ok: the README's pkg-config lines, as printed"
echo "packages checked in $(($(date +%s) - start)) s"
