#!/usr/bin/env bash
# The main job: build the library and the orvo tool in Release in a build folder of its own
# (build/main, preset "main": no tests, so the shared build/release keeps its settings), install
# them there, build and run the consumer example against that installed package, then run
# `orvo demo`: a small solve under the run protocol, with its record files and its time table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh main
cmake --preset main >/dev/null
cmake --build --preset main
prefix=$PWD/build/main/_install
cmake --install build/main --prefix "$prefix" >/dev/null
cmake -S examples/consumer -B build/main/consumer -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build build/main/consumer -j2
echo "examples/consumer, built against the installed package in $prefix:"
build/main/consumer/orvo_consumer | sed 's/^/  /'
echo
build/main/tools/orvo demo "$@"
