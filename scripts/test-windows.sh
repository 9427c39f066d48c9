#!/usr/bin/env bash
# The Windows build: OrvoUtilities.dll cross-built with MinGW-w64 (the `windows` preset), its unit
# tests run under Wine through ctest, then the installed package (DLL, import library, headers,
# CMake config, orvo.exe beside the DLL) used by the consumer example and by `orvo.exe demo`,
# and the same install packed as a .zip by CPack.
# Installs what is missing on a fresh Debian machine (as root, or with sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
jobs=2

scripts/deps.sh windows
# Debian's wine64 package may only ship wine64 and a wineserver outside PATH.
if ! command -v wine >/dev/null; then
  mkdir -p build/windows-bin
  ln -sf "$(command -v wine64)" build/windows-bin/wine
  export PATH="$PWD/build/windows-bin:$PATH"
fi
if ! command -v wineserver >/dev/null; then
  for w in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
    if [ -x "$w" ]; then
      mkdir -p build/windows-bin
      ln -sf "$w" build/windows-bin/wineserver
      export PATH="$PWD/build/windows-bin:$PATH"
      break
    fi
  done
fi

echo "== windows: cross-build with MinGW-w64"
cmake --preset windows >/dev/null
cmake --build --preset windows

# A private 64-bit Wine prefix under the build folder, and one persistent wineserver for the
# whole stage: without it every test program start pays the server's start-up (~3 s).
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
stop_wineserver() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wineserver EXIT
wineserver -p </dev/null >/dev/null 2>&1 || true  # already running: fine
wine wineboot -i </dev/null >/dev/null 2>&1 || true
echo "   wine prefix ready after $(($(date +%s) - start)) s"

echo "== windows: unit tests under Wine"
ctest --preset windows -j "$jobs"

echo "== windows: the installed package"
rm -rf _install-windows build/consumer-windows
cmake --install build/windows --prefix "$PWD/_install-windows" >/dev/null
for f in bin/OrvoUtilities.dll lib/libOrvoUtilities.dll.a bin/orvo.exe \
  include/OrvoUtilities/OrvoUtilities.h lib/cmake/OrvoUtilities/OrvoUtilitiesConfig.cmake; do
  [ -f "_install-windows/$f" ] || { echo "missing from the package: $f" >&2; exit 1; }
done
cmake -S examples/consumer -B build/consumer-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$PWD/_install-windows" >/dev/null
cmake --build build/consumer-windows -j "$jobs"
# The consumer finds the DLL on WINEPATH, as a user's program finds it on PATH.
WINEPATH="$(winepath -w "$PWD/_install-windows/bin")" wine build/consumer-windows/orvo_consumer.exe |
  tr -d '\r' | diff -u examples/consumer/expected.txt -
demo=$(mktemp -d "${TMPDIR:-/tmp}/orvo-windows-demo.XXXXXX")
wine _install-windows/bin/orvo.exe demo "$(winepath -w "$demo")" | tr -d '\r' >"$demo/demo.out"
ls "$demo"/*.ORVReplay >/dev/null
rm -rf "$demo"

echo "== windows: the .zip package (CPack, from the same build)"
rm -f build/windows/OrvoUtilities-*-windows-x86_64.zip
(cd build/windows && cpack -G ZIP >/dev/null)
zip=$(ls build/windows/OrvoUtilities-*-windows-x86_64.zip)
listing=$(cmake -E tar tf "$zip")
for f in bin/OrvoUtilities.dll bin/orvo.exe lib/libOrvoUtilities.dll.a \
  include/OrvoUtilities/OrvoUtilities.h include/OrvoUtilities/OrvoVersion.h \
  lib/cmake/OrvoUtilities/OrvoUtilitiesConfig.cmake lib/pkgconfig/OrvoUtilities.pc; do
  grep -q "/$f\$" <<<"$listing" || { echo "missing from $zip: $f" >&2; exit 1; }
done
echo "   $zip: $(grep -c . <<<"$listing") entries"

echo "== windows stage passed in $(($(date +%s) - start)) s"
