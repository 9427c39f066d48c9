#!/usr/bin/env bash
# Builds every example project against an installed OrvoUtilities package and checks what each
# program prints against its expected.txt (a file ending in a line that says the figures vary
# is compared up to that line only). Then the code blocks of the README and of the pages in
# docs/, as printed: one project per page (docs/extract_examples.py), each program run.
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

# DEVELOPING.md shows fragments of the library's own sources (internal macros), not user code.
root="$(cd "$here/.." && pwd)"
pages=("$root/README.md")
for page in "$root"/docs/*.md; do
  [ "$(basename "$page")" = DEVELOPING.md ] || pages+=("$page")
done
python3 "$root/docs/extract_examples.py" --markdown "$build/doc" "${pages[@]}"
for page in "${pages[@]}"; do
  name="$(basename "$page" .md)"
  src="$build/doc/$name"
  bin="$build/doc-build/$name"
  cmake -S "$src" -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -UOrvoUtilities_DIR >/dev/null
  if ! cmake --build "$bin" -j2 >"$bin/build.txt" 2>&1; then
    cat "$bin/build.txt"
    echo "FAILED: the code of $name.md does not build as printed"
    failed=1
    continue
  fi
  while read -r program; do
    work="$bin/run-$program"
    rm -rf "$work" && mkdir -p "$work"
    if ! (cd "$work" && "$bin/$program" >"$bin/$program.txt" 2>&1); then
      cat "$bin/$program.txt"
      echo "FAILED: the program $program of $name.md exited with an error"
      failed=1
    fi
  done <"$src/programs.txt"
  echo "ok: the code of $name.md, programs run: $(wc -l <"$src/programs.txt")"
done
exit $failed
