#!/usr/bin/env bash
# The main job: build the library in Release, install it into ./_install, then build and run
# the consumer example against the installed package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release -DORVO_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release
cmake --install build/release --prefix "$PWD/_install" >/dev/null
cmake -S examples/consumer -B build/consumer -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$PWD/_install" >/dev/null
cmake --build build/consumer -j2
build/consumer/orvo_consumer
