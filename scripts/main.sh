#!/usr/bin/env bash
# The main job, as a newcomer follows the README: step 1 (build and install the library and the
# orvo tool with the preset "main": Release, no tests, its own build folder build/main, so the
# shared build/release keeps its settings), steps 2 and 3 (a project of its own built against
# that package and run), all three exactly as the README prints them, with $HOME standing for
# build/main/home. Then the consumer example against the same package, and `orvo demo`: a small
# solve under the run protocol, with its record files and its time table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh main
start=$(date +%s)
doc=build/main/readme-code
rm -rf "$doc" && mkdir -p "$doc" build/main/home
# The README's named blocks ("<!-- file: NAME -->" on the line before the fence), as printed.
awk -v dir="$doc" '
  /^<!-- file: [^ ]+ -->$/ { name = $3; next }
  name != "" && !inside && /^```/ { inside = 1; next }
  inside && /^```$/ { inside = 0; name = ""; next }
  inside { print > (dir "/" name); next }
  { name = "" }' README.md
echo "== README step 1: build and install"
(export HOME="$PWD/build/main/home" && set -x && . "$doc/step1.sh")
prefix=$PWD/build/main/home/orvo
echo "== README steps 2 and 3: a program of your own"
cmake -S "$doc" -B build/main/readme -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build build/main/readme -j2 >/dev/null
echo "my_module linked $(($(date +%s) - start)) s after the start of step 1; it prints:"
mkdir -p build/main/readme/run
(cd build/main/readme/run && ../my_module) | sed 's/^/  /'
echo
cmake -S examples/consumer -B build/main/consumer -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build build/main/consumer -j2 >/dev/null
echo "examples/consumer, built against the installed package in $prefix:"
build/main/consumer/orvo_consumer | sed 's/^/  /'
echo
"$prefix/bin/orvo" demo "$@"
