#!/usr/bin/env bash
# Results depend on the sources only: builds the library and the numerical tests with
# -march=native (here: FMA, AVX2, AVX-512 where the CPU has them) and checks that
#   - the solver outputs (orvo_solver_bits) equal the default build's, bit for bit,
#   - the numerical tests, whose textbook models compare results bit for bit, pass,
#   - no object of the library holds a fused multiply-add instruction, but the one source that
#     asks for std::fma on purpose.
#   tests/native_bits.sh DEFAULT_BUILD_DIR [NATIVE_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
default=${1:?usage: tests/native_bits.sh DEFAULT_BUILD_DIR [NATIVE_BUILD_DIR]}
native=${2:-build/native}
numeric_tests=(Orvo3Vector_test Orvo3x3Matrix_test OrvoTransformation_test OrvoMatrix_test
  OrvoMatrixGauss_test OrvoMatrixQR_test OrvoMatrixSVD_test OrvoMatrixSVDRange_test
  OrvoMatrixSimplex_test OrvoSparseMatrix_test OrvoSparseGaussJordan_test
  OrvoGaussJordanScaling_test OrvoNumerics_fuzz_replay)
for t in tests/OrvoSparseLU*_test.cpp; do
  [ -e "$t" ] && numeric_tests+=("$(basename "$t" .cpp)")
done

cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-march=native \
  -DORVO_BUILD_TESTS=ON -DORVO_BUILD_TOOLS=OFF >/dev/null
cmake --build "$native" -j2 --target orvo_solver_bits "${numeric_tests[@]}"
cmake --build "$default" -j2 --target orvo_solver_bits

"$default/tests/orvo_solver_bits" >"$native/bits-default.txt"
"$native/tests/orvo_solver_bits" >"$native/bits-native.txt"
if ! diff "$native/bits-default.txt" "$native/bits-native.txt" >"$native/bits.diff"; then
  echo "solver results differ between the default and the -march=native build:"
  head -20 "$native/bits.diff"
  exit 1
fi
echo "solver bits: $(wc -l <"$native/bits-native.txt") cases equal"

fused=0
while IFS= read -r object; do
  case "$object" in */Orvo3x3Matrix.cpp.o) continue ;; esac
  count=$(objdump -d "$object" | grep -cE '\bv?f(n)?m(add|sub)' || true)
  if [ "$count" -gt 0 ]; then
    echo "fused multiply-add instructions in $object: $count"
    fused=1
  fi
done < <(find "$native/CMakeFiles/OrvoUtilitiesObjects.dir" -name '*.o')
[ "$fused" -eq 0 ] || exit 1

ctest --test-dir "$native" --output-on-failure --no-tests=error -R '^solver_bits_'
for t in "${numeric_tests[@]}"; do
  case "$t" in
    *_fuzz_replay) "$native/tests/$t" "fuzz/corpus/${t%_fuzz_replay}" ;;
    *) "$native/tests/$t" --gtest_brief=1 ;;
  esac
done
echo "numerical tests pass under -march=native"
