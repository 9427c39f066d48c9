#!/usr/bin/env bash
# Builds every example project against an installed OrvoUtilities package and checks what each
# program prints against its expected.txt (a file ending in a line that says the figures vary
# is compared up to that line only).
#   examples/run.sh PREFIX [BUILD_DIR]     e.g. examples/run.sh _install build/examples
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
prefix="$(cd "${1:?usage: examples/run.sh PREFIX [BUILD_DIR]}" && pwd)"
build="${2:-build/examples}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

failed=0
for project in consumer record_file rank_deficient rigid_motion operator_run; do
  src="$here/$project"
  bin="$build/$project"
  # -U: a folder configured before against another prefix looks for the package again.
  cmake -S "$src" -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -UOrvoUtilities_DIR >/dev/null
  cmake --build "$bin" -j2 >/dev/null
  program="$bin/$project"
  [ -x "$program" ] || program="$bin/orvo_$project"
  # Each program runs in a fresh directory of its own: some write files there.
  work="$bin/run"
  rm -rf "$work" && mkdir -p "$work"
  if ! (cd "$work" && "$program" >"$bin/output.txt" 2>&1); then
    echo "FAILED: $project exited with an error:"
    cat "$bin/output.txt"
    failed=1
    continue
  fi
  expected="$src/expected.txt"
  if [ -f "$expected" ]; then
    lines=$(wc -l <"$expected")
    actual="$bin/output.txt"
    if tail -n 1 "$expected" | grep -q 'vary from run to run'; then
      head -n "$lines" "$bin/output.txt" >"$bin/compared.txt"
      actual="$bin/compared.txt"
    fi
    if ! diff -u "$expected" "$actual"; then
      echo "FAILED: $project printed something else than $expected"
      failed=1
      continue
    fi
  fi
  echo "ok: $project"
done
exit $failed
