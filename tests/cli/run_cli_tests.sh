#!/usr/bin/env bash
# CLI tests of the orvo tool: exact output on small fixtures, exit statuses, error paths, and a
# demo run whose record files read back and compare equal to themselves.
#
# usage: run_cli_tests.sh ORVO FIXTURES_DIR [WORK_DIR]
#   ORVO          the orvo executable (installed or in the build tree)
#   FIXTURES_DIR  tests/fixtures/cli
#   WORK_DIR      where the scratch directory is made (default: $TMPDIR or /tmp); the scratch
#                 directory is removed at the end
# With ORVO_UPDATE_EXPECTED=1 the expected outputs are rewritten instead of compared.
set -u

if [ $# -lt 2 ]; then
  echo "usage: $0 ORVO FIXTURES_DIR [WORK_DIR]" >&2
  exit 2
fi
orvo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fixtures=$(cd "$2" && pwd)
expected=$fixtures/expected
parent=${3:-${TMPDIR:-/tmp}}
mkdir -p "$parent" || exit 2
work=$(mktemp -d "$parent/orvo-cli.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

failures=0
count=0
fail() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}

# run NAME: runs the rest of the command line in the fixtures directory; sets rc, out, err.
run() {
  local name=$1
  shift
  count=$((count + 1))
  (cd "$fixtures" && "$@") >"$work/$name.out" 2>"$work/$name.err"
  rc=$?
  out=$work/$name.out
  err=$work/$name.err
}

expect_rc() {  # NAME WANTED
  [ "$rc" -eq "$2" ] || fail "$1: exit status $rc, expected $2 (stderr: $(head -c 300 "$err"))"
}

expect_output() {  # NAME EXPECTED_FILE
  if [ "${ORVO_UPDATE_EXPECTED:-0}" = 1 ]; then
    cp "$out" "$expected/$2"
  elif ! diff -u "$expected/$2" "$out" >"$work/$1.diff"; then
    fail "$1: output differs from $2:"
    cat "$work/$1.diff" >&2
  fi
}

expect_contains() {  # NAME TEXT (fixed string in stdout)
  grep -qF -- "$2" "$out" || fail "$1: output lacks '$2'"
}

# An error: status 2, nothing on stdout, one line on stderr that holds TEXT.
expect_error() {  # NAME TEXT
  expect_rc "$1" 2
  [ -s "$out" ] && fail "$1: wrote to stdout on error"
  [ "$(wc -l <"$err")" -eq 1 ] || fail "$1: stderr is not one line: $(cat "$err")"
  grep -qF -- "$2" "$err" || fail "$1: stderr lacks '$2': $(cat "$err")"
}

# --- env: exact output for a given environment; secrets never shown ---------------------------
secret_env=(OrvoUseGS=FALSE OrvoUseGD=true OrvoGDMethods=127 OrvoParallelMode=9
  OrvoReplayMethod=XYZ OrvoAssertMode=TRACE OrvoReplayPath=/tmp/records
  NexCX_MEMORY=k3yw0rdxyz OrvoUseSystemConstants=987654)
run env env -i "${secret_env[@]}" "$orvo" env
expect_rc env 0
expect_output env env.txt
run env_json env -i "${secret_env[@]}" "$orvo" env --json
expect_rc env_json 0
expect_output env_json env.json
run env_all env -i "$orvo" env --all
expect_rc env_all 0
expect_output env_all env_all.txt
for f in env env_json env_all; do
  if grep -qE 'k3yw0rdxyz|987654' "$work/$f.out"; then fail "$f: a secret value was printed"; fi
done
run env_clean env -i "$orvo" env
expect_rc env_clean 0
expect_contains env_clean "0 of "
[ "$(grep -c ' ! ' "$out")" -eq 0 ] || fail "env_clean: an option is marked without a setting"

# Settings the reading rules do not take as they stand are marked with the reason; the values
# stay those the rules give.
noted_env=(OrvoTraceLevel=2 OrvoPrecision=abc OrvoMeasureTime=yes OrvoGDMethods=200
  OrvoReplayDigits=99999999999 OrvoUseGS=true OrvoLevel=800 OrvoHRTwoRSMode=solve
  OrvoReplayMethod=XYZ OrvoUseGD=FALSE)
run env_notes env -i "${noted_env[@]}" "$orvo" env
expect_rc env_notes 0
expect_contains env_notes 'not as set:          9 options (marked with !)'
grep -qE '^OrvoTraceLevel +0 +0 +process \(set to "2"\) ! needs developer mode \(taken as 0\)$' "$out" ||
  fail "env_notes: OrvoTraceLevel is not marked as needing developer mode"
expect_contains env_notes '(set to "abc") ! not a number (read as 0)'
expect_contains env_notes '(set to "yes") ! not one of TRUE, FALSE (taken as FALSE)'
expect_contains env_notes '(set to "200") ! out of range 0..127 (ignored, kept 30)'
expect_contains env_notes '(set to "99999999999") ! past the bound 255 (taken as 255)'
expect_contains env_notes '(set to "true") ! not one of TRUE, FALSE (kept TRUE)'
expect_contains env_notes '(set to "800") ! kept by the level rule'
expect_contains env_notes '(set to "solve") ! not one of SATISFIED, SOLVE, SOLVE3D (kept SOLVE3D)'
expect_contains env_notes '(set to "XYZ") ! needs developer mode (taken as empty)'
grep -E '^OrvoUseGD ' "$out" | grep -qF '!' && fail "env_notes: a setting taken as it stands is marked"
run env_bound env -i OrvoPrecision=1000000000 "$orvo" env
expect_contains env_bound 'OrvoPrecision  308    3        process (set to "1000000000") ! past the bound 308 (taken as 308)'

# What an option is: one whole entry, bits spelled; a misspelled key is reported with the nearest.
run env_one env -i "$orvo" env OrvoReplayMode
expect_rc env_one 0
expect_contains env_one 'bits:      bit 0 (1)  the input of a recorded run is written into its record file'
expect_contains env_one 'read by:   the operator run protocol (OrvoOperator::Run)'
run env_typo env -i OrvoMeasureTimes=TRUE "$orvo" env
expect_rc env_typo 0
expect_contains env_typo 'OrvoMeasureTimes  process  did you mean OrvoMeasureTime?'
run env_no_such env -i "$orvo" env OrvoMeasureTimes
expect_error env_no_such 'no option is named OrvoMeasureTimes; did you mean OrvoMeasureTime?'

# JSON: parses, typed (numbers, booleans and null unquoted), no line ends with a blank.
check_json() {  # NAME PYTHON_CHECKS (on the parsed document d)
  if ! python3 -c '
import json, sys
text = open(sys.argv[1]).read()
d = json.loads(text)
for n, line in enumerate(text.splitlines(), 1):
    assert not line.endswith((" ", "\t")), "line %d ends with a blank" % n
def strings(x):
    if isinstance(x, dict):
        for k, v in x.items():
            yield k
            yield from strings(v)
    elif isinstance(x, list):
        for v in x:
            yield from strings(v)
    elif isinstance(x, str):
        yield x
for s in strings(d):
    assert not (len(s) > 1 and s[0] == "\"" and s[-1] == "\""), "quoted string %r" % s
exec(sys.argv[2])
' "$out" "$2" 2>"$work/$1.py"; then
    fail "$1: JSON check failed: $(tail -3 "$work/$1.py")"
  fi
}
run env_notes_json env -i "${noted_env[@]}" "$orvo" env --json
expect_rc env_notes_json 0
check_json env_notes_json '
assert type(d["level"]) is int and d["level"] == 730 and d["hfLevel"] == 0
assert d["developerMode"] is False
assert type(d["optionCount"]) is int and d["changedCount"] == 10 and d["notAsSetCount"] == 9
o = {e["key"]: e for e in d["options"]}
assert o["OrvoTraceLevel"]["note"] == "needs developer mode (taken as 0)"
assert o["OrvoPrecision"]["value"] == "0" and o["OrvoPrecision"]["setting"] == "abc"
assert o["OrvoUseGD"]["note"] is None and o["OrvoUseGD"]["secret"] is False
assert all(type(e["secret"]) is bool for e in d["options"])
'
run env_json_typed env -i "${secret_env[@]}" "$orvo" env --json
check_json env_json_typed '
o = {e["key"]: e for e in d["options"]}
assert o["NexCX_MEMORY"]["secret"] is True and o["NexCX_MEMORY"]["note"] is None
assert o["OrvoParallelMode"]["note"] == "out of range 0..7 (ignored, kept 0)"
'

# --- sections: a record file written by the library ----------------------------------------
run sections "$orvo" sections ref.ORVReplay
expect_rc sections 0
expect_output sections sections.txt
run sections_json "$orvo" sections ref.ORVReplay --json
expect_rc sections_json 0
expect_output sections_json sections.json
check_json sections_json '
h = d["header"]
assert h["present"] is True and h["version"] == 3 and h["level"] == 5 and h["hf"] == 3
s = d["sections"][0]
assert (s["part"], s["index"], s["name"], s["lines"], s["bytes"]) == ("input", 0, "Points", 3, 89)
assert all(type(s[k]) is int for s in d["sections"] for k in ("index", "lines", "bytes"))
'
run sections_one "$orvo" sections one.ORVReplay
expect_contains sections_one "environment: 0 entries"
expect_contains sections_one "sections:    1"
# Cut short by a crash inside the output: listed up to the last complete section, with a note.
{ head -n 21 "$fixtures/ref.ORVReplay"; printf 'y = [-0.66'; } >"$work/cut.ORVReplay"
run sections_cut "$orvo" sections "$work/cut.ORVReplay"
expect_rc sections_cut 0
expect_contains sections_cut "cut short:   $work/cut.ORVReplay:22: cut short; read up to line 17, the end of its last complete section"
expect_contains sections_cut "sections:    2"
run sections_cut_json "$orvo" sections "$work/cut.ORVReplay" --json
check_json sections_cut_json '
c = d["cutShort"]
assert (c["cutLine"], c["lastCompleteLine"]) == (22, 17), c
assert [s["name"] for s in d["sections"]] == ["Points", "Settings"], d["sections"]
'

# --- compare: equal, equal within tolerance, different ----------------------------------------
run compare_same "$orvo" compare ref.ORVReplay ref.ORVReplay
expect_rc compare_same 0
run compare_within "$orvo" compare ref.ORVReplay within.ORVReplay
expect_rc compare_within 0
expect_output compare_within compare_within.txt
run compare_strict "$orvo" compare ref.ORVReplay within.ORVReplay --rel 0 --abs=0
expect_rc compare_strict 1
expect_contains compare_strict "input 0 Points line 2: A 0.33333333333333331, B 0.33333333334"
run compare_loose "$orvo" compare ref.ORVReplay differ.ORVReplay --rel 0.1
expect_rc compare_loose 1
run compare_differ "$orvo" compare ref.ORVReplay differ.ORVReplay
expect_rc compare_differ 1
expect_output compare_differ compare_differ.txt
run compare_json "$orvo" compare ref.ORVReplay differ.ORVReplay --json
expect_rc compare_json 1
expect_output compare_json compare_differ.json
check_json compare_json '
assert d["equal"] is False and d["rel"] == 1e-09 and d["abs"] == 1e-12
assert d["summary"] == {"compared": 3, "differingSections": 3, "onlyInA": 1, "onlyInB": 0, "differences": 4}
x = d["differences"]
assert x[0] == {"section": "input 0 Points", "line": 1, "field": None, "kind": "word", "a": "2.5", "b": "2.6"}
assert x[1]["a"] == "mode FULL" and x[1]["kind"] == "line"
assert x[2]["a"] is None and x[2]["b"] == "z = [1]"
assert x[3] == {"section": "output 0 Status", "line": None, "field": None, "kind": "section", "inA": True, "inB": False}
'
run compare_json_equal "$orvo" compare ref.ORVReplay within.ORVReplay --json --rel 0.25
expect_rc compare_json_equal 0
check_json compare_json_equal '
assert d["equal"] is True and d["rel"] == 0.25 and d["abs"] == 1e-12 and d["differences"] == []
assert d["notes"] == ["environment OrvoLevel: A 700, B 650"]
'
# Counts in the singular.
run compare_one "$orvo" compare one.ORVReplay one_differ.ORVReplay
expect_rc compare_one 1
expect_contains compare_one "1 section compared, 1 differ, 0 only in A, 0 only in B; 1 difference"

# --- matrix: a small rank-deficient system ----------------------------------------------------
# --unscaled: Gauss-Jordan by the library's default (absolute) rule.
run matrix "$orvo" matrix rank_deficient.txt --unscaled
expect_rc matrix 0
expect_contains matrix "# J: rank 2 by SVD, 2 by Gauss-Jordan"
expect_contains matrix "# J: kernel of dimension 1 by Gauss-Jordan"
expect_contains matrix "J_kernel := matrix(1, 3, ["
expect_contains matrix "[-1.000, -1.000, 1.0000]]);"
expect_contains matrix "J_x := matrix(1, 3, ["
expect_contains matrix "[0.6667, 0.6667, 1.3333]]);"
# The residual norms are rounding noise at most.
residuals=$(sed -n 's/.*residual |A x - b| = \([^ ]*\) (2-norm), \([^ ]*\) (max).*/\1 \2/p' "$out")
[ -n "$residuals" ] || fail "matrix: no residual line"
for r in $residuals; do
  awk -v r="$r" 'BEGIN { exit !(r + 0 < 1e-12) }' || fail "matrix: residual $r is not small"
done
# What it writes reads back.
cp "$out" "$work/matrix_result.txt"
run matrix_readback "$orvo" matrix "$work/matrix_result.txt" --rank
expect_rc matrix_readback 0
expect_contains matrix_readback "# J_kernel: rank 1 by SVD, 1 by Gauss-Jordan"
# No precision, however large or malformed, crashes the matrix writer or exhausts memory: past
# the bound it is taken as the bound.
for precision in 10000000 1000000000 2147483647 99999999999 -5 -2147483648 abc; do
  run "matrix_precision_$precision" env OrvoPrecision="$precision" "$orvo" matrix rank_deficient.txt
  expect_rc "matrix_precision_$precision" 0
  expect_contains "matrix_precision_$precision" "J_x := matrix(1, 3, ["
  [ "$(wc -c <"$out")" -lt 100000 ] || fail "matrix_precision_$precision: output of $(wc -c <"$out") bytes"
done
run matrix_precision_bound env OrvoPrecision=1000000000 "$orvo" matrix rank_deficient.txt
cp "$out" "$work/bound.txt"
run matrix_precision_308 env OrvoPrecision=308 "$orvo" matrix rank_deficient.txt
diff -q "$work/bound.txt" "$out" >/dev/null || fail "matrix: precision past the bound differs from 308"
run matrix_all "$orvo" matrix rank_deficient.txt --svd --inverse --rank --tol 1e-9
expect_rc matrix_all 0
expect_contains matrix_all "J_U := matrix(3, 3, ["
expect_contains matrix_all "# J: no QR inverse: the columns are not independent"
# Scale-aware by default: the same rank and solution; the kernel vector comes with the other
# sign (the largest pivots are taken).
run matrix_scaled "$orvo" matrix rank_deficient.txt
expect_rc matrix_scaled 0
expect_contains matrix_scaled "# J: rank 2 by SVD, 2 by Gauss-Jordan"
expect_contains matrix_scaled "[1.0000, 1.0000, -1.000]]);"
expect_contains matrix_scaled "[0.6667, 0.6667, 1.3333]]);"
# The units do not change the answer (the same system times 1e-12); the absolute rule takes
# every value for zero.
run matrix_units "$orvo" matrix rank_deficient_units.txt
expect_rc matrix_units 0
expect_contains matrix_units "# J: rank 2 by SVD, 2 by Gauss-Jordan"
expect_contains matrix_units "[0.6667, 0.6667, 1.3333]]);"
run matrix_units_unscaled "$orvo" matrix rank_deficient_units.txt --unscaled
expect_rc matrix_units_unscaled 0
expect_contains matrix_units_unscaled "# J: rank 2 by SVD, 0 by Gauss-Jordan"
# NaN or infinity: refused in one line, nothing computed (no residual of 0 from a NaN).
run matrix_nan "$orvo" matrix nan_matrix.txt
expect_rc matrix_nan 1
[ -s "$out" ] && fail "matrix_nan: wrote to stdout"
[ "$(wc -l <"$err")" -eq 1 ] || fail "matrix_nan: stderr is not one line: $(cat "$err")"
grep -qF "A holds a value that is not a finite number at (1, 2)" "$err" ||
  fail "matrix_nan: stderr lacks the position: $(cat "$err")"

# --- matrix --lu: the sparse LU, on the text form and on Matrix Market files -------------------
run matrix_lu "$orvo" matrix rank_deficient.txt --lu
expect_rc matrix_lu 0
expect_contains matrix_lu "# J: sparse LU: rank 2 of 3 x 3,"
expect_contains matrix_lu "# J: row 2 = 2 * row 1; residual of b 0"
expect_contains matrix_lu "# J: kernel of dimension 1 by sparse LU; free columns: 3"
expect_contains matrix_lu "J_lu_x := matrix(1, 3, ["
# A Matrix Market file gets the sparse LU by default; b from its own file, consistent or not.
run matrix_mtx "$orvo" matrix lu_example.mtx
expect_rc matrix_mtx 0
expect_contains matrix_mtx "# lu_example: 3 x 3, 5 entries"
expect_contains matrix_mtx "# lu_example: row 3 = 2 * row 1"
expect_contains matrix_mtx "free columns: 3"
run matrix_mtx_rhs "$orvo" matrix lu_example.mtx --rhs lu_example_b.mtx
expect_rc matrix_mtx_rhs 0
expect_contains matrix_mtx_rhs "# lu_example: row 3 = 2 * row 1; residual of b 0"
expect_contains matrix_mtx_rhs "[2.0000, 1.0000, 0.0000]]);"
run matrix_mtx_inconsistent "$orvo" matrix lu_example.mtx --rhs lu_example_b_inconsistent.mtx
expect_rc matrix_mtx_inconsistent 0
expect_contains matrix_mtx_inconsistent "# lu_example: row 3 = 2 * row 1; residual of b 1"
# Integer symmetric, real skew-symmetric (the other triangle mirrored) and pattern files.
run matrix_mtx_symmetric "$orvo" matrix lu_symmetric.mtx
expect_contains matrix_mtx_symmetric "# lu_symmetric: 3 x 3, 9 entries"
expect_contains matrix_mtx_symmetric "rank 2 of 3 x 3"
run matrix_mtx_skew "$orvo" matrix lu_skew.mtx
expect_contains matrix_mtx_skew "# lu_skew: 3 x 3, 6 entries"
expect_contains matrix_mtx_skew "rank 2 of 3 x 3"
run matrix_mtx_pattern "$orvo" matrix lu_pattern.mtx
expect_contains matrix_mtx_pattern "rank 2 of 2 x 3"
expect_contains matrix_mtx_pattern "free columns: 2"
# The dense operations take a Matrix Market matrix too.
run matrix_mtx_dense "$orvo" matrix lu_example.mtx --rank --solve --rhs lu_example_b.mtx
expect_rc matrix_mtx_dense 0
expect_contains matrix_mtx_dense "# lu_example: rank 2 by SVD, 2 by Gauss-Jordan"
# What cannot be read: one line naming the file and line, nothing computed.
run err_mtx_array "$orvo" matrix lu_array.mtx
expect_error err_mtx_array "lu_array.mtx:1: array (dense) format is not read"
run err_mtx_complex "$orvo" matrix lu_complex.mtx
expect_error err_mtx_complex "lu_complex.mtx:1: complex values are not read"
run err_mtx_index "$orvo" matrix lu_bad_index.mtx
expect_error err_mtx_index "lu_bad_index.mtx:4: entry (4, 1) outside the 3 x 3 matrix"
run err_mtx_short "$orvo" matrix lu_short.mtx
expect_error err_mtx_short "lu_short.mtx:4: the file ends after 2 of 3 entries"
run err_mtx_rhs "$orvo" matrix lu_example.mtx --rhs lu_symmetric.mtx
expect_error err_mtx_rhs "lu_symmetric.mtx: the right-hand side must be one column or one row"
run matrix_mtx_nan "$orvo" matrix lu_nan.mtx
expect_rc matrix_mtx_nan 1
[ -s "$out" ] && fail "matrix_mtx_nan: wrote to stdout"
grep -qF "lu_nan.mtx:4: the value at (2, 1) is not a finite number" "$err" ||
  fail "matrix_mtx_nan: stderr lacks the position: $(cat "$err")"

# --- errors: missing files, malformed files, unknown options and commands ---------------------
run err_sections_missing "$orvo" sections no_such_file.ORVReplay
expect_error err_sections_missing "no_such_file.ORVReplay: expected an existing file"
run err_sections_malformed "$orvo" sections malformed.ORVReplay
expect_error err_sections_malformed "malformed.ORVReplay:18: expected a part separator"
run err_compare_missing "$orvo" compare ref.ORVReplay no_such_file.ORVReplay
expect_error err_compare_missing "no_such_file.ORVReplay: expected an existing file"
run err_compare_malformed "$orvo" compare malformed.ORVReplay ref.ORVReplay
expect_error err_compare_malformed "malformed.ORVReplay:18:"
run err_compare_one "$orvo" compare ref.ORVReplay
expect_error err_compare_one "needs two files"
run err_compare_tol "$orvo" compare ref.ORVReplay ref.ORVReplay --abs -1
expect_error err_compare_tol "option --abs needs a number >= 0"
run err_matrix_missing "$orvo" matrix no_such_file.txt
expect_error err_matrix_missing "no_such_file.txt: expected an existing file"
run err_matrix_malformed "$orvo" matrix malformed_matrix.txt
expect_error err_matrix_malformed "malformed_matrix.txt:4:8: expected \",\" and the next value"
run err_matrix_solve "$orvo" matrix malformed_matrix.txt --tol 0
expect_error err_matrix_solve "option --tol needs a number > 0"
run err_matrix_record "$orvo" matrix ref.ORVReplay
expect_error err_matrix_record "ref.ORVReplay:7:10: expected \":=\" after the matrix name"
for command in env sections compare matrix demo; do
  run "err_option_$command" "$orvo" "$command" --no-such-option
  expect_error "err_option_$command" "unknown option '--no-such-option'"
  run "help_$command" "$orvo" "$command" --help
  expect_rc "help_$command" 0
  head -1 "$out" | grep -q "^usage: orvo $command" || fail "help_$command: no usage line"
done
run err_command "$orvo" no-such-command
expect_error err_command "unknown command 'no-such-command'"
run err_value "$orvo" compare ref.ORVReplay ref.ORVReplay --rel
expect_error err_value "option --rel needs a value"
run help "$orvo" --help
expect_rc help 0
expect_contains help "demo"

# --- demo: runs, writes a record that reads back and compares equal to itself ---------------
mkdir -p "$work/demo"
(cd "$work/demo" && "$orvo" demo run1 >"$work/demo1.out" 2>"$work/demo1.err")
rc=$?
out=$work/demo1.out
err=$work/demo1.err
count=$((count + 1))
expect_rc demo 0
expect_contains demo "rank:       33 by SVD"
expect_contains demo "kernel of dimension 27"
expect_contains demo "files written in run1:"
expect_contains demo "file:        run1/Orvo001.ORVReplay"
expect_contains demo "header:      DemoSolve, version 1"
expect_contains demo "time per operator kind (own time: each run's time less the runs nested directly in it, from the events as orvo profile reads them):"
expect_contains demo "  kind         calls  own time (ms)   share"
for kind in DemoSolve RankBySVD GaussJordan RigidMotion; do
  grep -qE "^  $kind +1 +[0-9]+\.[0-9]{3} +[0-9]+\.[0-9]%$" "$out" || fail "demo: no timing line for $kind"
done
grep -qE "^  total +4 +[0-9]+\.[0-9]{3} +100\.0%$" "$out" || fail "demo: no total line"
# The version as orvo --version shows it, the record-file format token explained beside it.
version=$("$orvo" --version | sed -n '1s/^orvo \([^ ]*\) .*/\1/p')
format=$("$orvo" --version | sed -n 2p)
[ "$(head -1 "$out")" = "orvo demo: a small solve under the run protocol of OrvoUtilities $version" ] ||
  fail "demo: the header does not give version $version: $(head -1 "$out")"
[ -n "$format" ] && [ "$(sed -n 2p "$out")" = "format:     $format" ] ||
  fail "demo: the format line is not --version's '$format': $(sed -n 2p "$out")"
expect_contains demo "run protocol:  "
expect_contains demo "wall clock:    "
# The time table's columns line up: every row of the table has the same length.
[ "$(sed -n '/^time per operator kind/,/^  total/p' "$out" | tail -n +2 | awk '{ print length($0) }' | sort -u | wc -l)" -eq 1 ] ||
  fail "demo: the time table's rows differ in length"
grep -qF '%%' "$out" && fail "demo: a literal %% in the output"
(cd "$work/demo" && "$orvo" demo run2 >/dev/null 2>&1) || fail "demo: second run failed"
(cd "$work/demo" && "$orvo" demo >/dev/null 2>&1 && "$orvo" demo >/dev/null 2>&1) ||
  fail "demo: runs in the default directory failed"
[ -f "$work/demo/orvo-demo/Orvo001.ORVReplay" ] || fail "demo: no record in orvo-demo"
# A second run takes the next free name, counted from 1 like the library's record names.
[ -f "$work/demo/orvo-demo-1/Orvo001.ORVReplay" ] || fail "demo: no record in orvo-demo-1"
[ -e "$work/demo/orvo-demo-2" ] && fail "demo: two runs made orvo-demo-2"
run demo_sections "$orvo" sections "$work/demo/run1/Orvo001.ORVReplay"
expect_rc demo_sections 0
expect_contains demo_sections "output  0      Residuals"
run demo_self "$orvo" compare "$work/demo/run1/Orvo001.ORVReplay" "$work/demo/run1/Orvo001.ORVReplay"
expect_rc demo_self 0
run demo_twice "$orvo" compare "$work/demo/run1/Orvo001.ORVReplay" "$work/demo/run2/Orvo001.ORVReplay"
expect_rc demo_twice 0
expect_contains demo_twice "equal within tolerance"

if [ "$failures" -ne 0 ]; then
  echo "$failures of $count CLI checks failed" >&2
  exit 1
fi
echo "all $count CLI checks passed"
