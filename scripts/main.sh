#!/usr/bin/env bash
# The main job: build the library and the orvo tool in Release, then run `orvo demo`: a small
# solve under the run protocol, with its record files and the time table per operator kind.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release -DORVO_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release
build/release/tools/orvo demo "$@"
