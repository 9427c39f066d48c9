#!/usr/bin/env bash
# CLI tests of `orvo profile`: the report of a hand-made events file whose numbers are known, a
# timeline of known events (lanes in time order named as the file names them, boxes and axis
# ticks where their times put them), the demo's own events file as text, JSON (read with
# python3's json module) and a picture (read as XML: one run box per event, one flame box per
# call path), the demo's own times equal to the profile's, a file cut short as a crash leaves it,
# unusable events counted (and --strict), an empty file, names of any bytes, 100 000 nested
# events, and the error paths.
#
# usage: run_profile_tests.sh ORVO [WORK_DIR]
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 ORVO [WORK_DIR]" >&2
  exit 2
fi
orvo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
parent=${2:-${TMPDIR:-/tmp}}
mkdir -p "$parent" || exit 2
work=$(mktemp -d "$parent/orvo-profile.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

failures=0
fail() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}

# check NAME PYTHON_CODE FILE...: runs the code with the files as sys.argv[1:]; a failed assert
# is a failed test.
check() {
  local name=$1 code=$2
  shift 2
  python3 -c "$code" "$@" 2>"$work/$name.py.err" || fail "$name: $(tail -n 3 "$work/$name.py.err")"
}

# --- Known numbers: two threads, one with nested events -------------------------------------------
# Thread 7: Solve [0, 100] holds Step [10, 40] (which holds Leaf [20, 25]) and Leaf [50, 60].
# Thread 8: Solve [200, 250]. A "B"/"M" event and an event without a duration are not counted.
cat >known.json <<'EOF'
[
{"name":"process_name","ph":"M","pid":1,"tid":0,"args":{"name":"x"}}
,{"name":"Leaf","cat":"LEF","ph":"X","ts":20,"dur":5,"pid":1,"tid":7,"args":{"run":3,"nesting":2,"rc":0}}
,{"name":"Step","cat":"STP","ph":"X","ts":10,"dur":30,"pid":1,"tid":7,"args":{"run":2,"nesting":1,"rc":0}}
,{"name":"Leaf","cat":"LEF","ph":"X","ts":50,"dur":10,"pid":1,"tid":7,"args":{"run":4,"nesting":1,"rc":0}}
,{"name":"Solve","cat":"SLV","ph":"X","ts":0,"dur":100,"pid":1,"tid":7,"args":{"run":1,"nesting":0,"rc":0}}
,{"name":"Solve","cat":"SLV","ph":"X","ts":200,"dur":50,"pid":1,"tid":8,"args":{"run":0,"nesting":0,"rc":0,"parallel":true}}
,{"name":"Other","cat":"OTH","ph":"B","ts":300,"pid":1,"tid":8}
,{"name":"NoDuration","cat":"OTH","ph":"X","ts":300,"pid":1,"tid":8}
]
EOF
"$orvo" profile known.json --json >known.out 2>known.err || fail "known: exit status $?"
check known "
import json, sys
d = json.load(open(sys.argv[1]))
assert d['events'] == 5 and d['threads'] == 2 and d['complete'] is True, d
assert abs(d['totalMicroseconds'] - 150) < 1e-9, d['totalMicroseconds']
kinds = {k['kind']: k for k in d['kinds']}
want = {'SLV': (2, 150, 110), 'STP': (1, 30, 25), 'LEF': (2, 15, 15)}
for kind, (calls, total, own) in want.items():
    k = kinds[kind]
    assert (k['calls'], k['totalMicroseconds'], k['selfMicroseconds']) == (calls, total, own), k
assert kinds['SLV']['slowest'] == {'microseconds': 100, 'run': 1, 'thread': 7, 'threadName': 'tid 7'}, kinds['SLV']
assert abs(sum(k['selfShare'] for k in d['kinds']) - 1) < 1e-5
paths = {tuple(p['path']): p for p in d['paths']}
assert set(paths) == {('Solve',), ('Solve', 'Step'), ('Solve', 'Step', 'Leaf'), ('Solve', 'Leaf')}, paths
assert (paths[('Solve', 'Step', 'Leaf')]['calls'], paths[('Solve', 'Leaf')]['calls']) == (1, 1)
assert paths[('Solve',)]['selfMicroseconds'] == 110 and paths[('Solve', 'Step')]['selfMicroseconds'] == 25
assert all(isinstance(p['calls'], int) and isinstance(p['totalMicroseconds'], (int, float)) for p in d['paths'])
" known.out

"$orvo" profile known.json >known.txt 2>&1 || fail "known text: exit status $?"
for text in "events:      5 on 2 threads" "time in all: 0.150 ms" "call path" \
  "Solve > Step > Leaf" "0.100 (run 1, tid 7)"; do
  grep -qF -- "$text" known.txt || fail "known text: no '$text' in: $(cat known.txt)"
done
grep -qE '^SLV +2 +0\.150 +0\.110 +73\.3% ' known.txt || fail "known text: no SLV row: $(cat known.txt)"

# --- A timeline of known events: thread 9 ("main") starts first, so its lane is on top ----------
# Thread 3 ("worker 1"): A [50, 150] holds B [60, 80]; A again [200, 260]. Thread 9: C [0, 400].
cat >timeline.json <<'EOF'
[
{"name":"thread_name","ph":"M","pid":1,"tid":3,"args":{"name":"worker 1"}}
,{"name":"A","cat":"K","ph":"X","ts":1050,"dur":100,"pid":1,"tid":3,"args":{"run":2}}
,{"name":"B","cat":"K","ph":"X","ts":1060,"dur":20,"pid":1,"tid":3,"args":{"run":3}}
,{"name":"A","cat":"K","ph":"X","ts":1200,"dur":60,"pid":1,"tid":3,"args":{"run":4}}
,{"name":"C","cat":"L","ph":"X","ts":1000,"dur":400,"pid":1,"tid":9,"args":{"run":1}}
,{"name":"thread_name","ph":"M","pid":1,"tid":9,"args":{"name":"main"}}
]
EOF
"$orvo" profile timeline.json --svg timeline.svg >timeline.txt 2>timeline.err || fail "timeline: exit status $?"
grep -qF "timeline and flame chart: timeline.svg" timeline.txt || fail "timeline: $(cat timeline.txt)"
grep -qF "0.400 (run 1, main)" timeline.txt || fail "timeline: thread 9 is not named main: $(cat timeline.txt)"
check timeline "
import sys
import xml.etree.ElementTree as ET
ns = {'s': 'http://www.w3.org/2000/svg'}
root = ET.parse(sys.argv[1]).getroot()
tl = root.find(\"s:g[@class='timeline']\", ns)
lanes = [g.find('s:text', ns).text for g in tl.findall(\"s:g[@class='lane']\", ns)]
assert lanes == ['main', 'worker 1'], lanes
runs = {}
for g in tl.findall(\"s:g[@class='run']\", ns):
    name, where = g.find('s:title', ns).text.split(chr(10))[:2]
    r = g.find('s:rect', ns)
    runs.setdefault(name, []).append((float(r.get('x')), float(r.get('y')), float(r.get('width')), where))
assert sorted((k, len(v)) for k, v in runs.items()) == [('A', 2), ('B', 1), ('C', 1)], runs
assert all(w.startswith('main, from ') for *_, w in runs['C']), runs['C']
assert all(w.startswith('worker 1, from ') for *_, w in runs['A'] + runs['B']), runs
(a1, a2), (b,), (c,) = sorted(runs['A']), runs['B'], runs['C']
x0, scale = c[0], c[2] / 400
for box, ts, dur in ((a1, 50, 100), (b, 60, 20), (a2, 200, 60)):
    assert abs(box[0] - (x0 + ts * scale)) < 0.02 and abs(box[2] - dur * scale) < 0.02, (box, ts)
assert b[1] > a1[1] == a2[1] > c[1], (a1, b, c)  # nested below their callers, lanes in order
ticks = {t.text: float(t.get('x')) for t in tl.iter('{http://www.w3.org/2000/svg}text') if t.get('class') == 'tick'}
assert '0 \u00b5s' in ticks and '400 \u00b5s' in ticks and len(ticks) >= 5, ticks
for label, x in ticks.items():
    assert abs(x - (x0 + float(label.split()[0]) * scale)) < 0.02, (label, x)
flame = {g.find('s:title', ns).text.split(chr(10))[0]: g.find('s:rect', ns) for g in root.findall(\"s:g[@class='box']\", ns)}
assert sorted(flame) == ['A', 'A > B', 'C'], flame
fx = {k: float(r.get('x')) for k, r in flame.items()}
# The roots stand side by side, the longest first; a callee starts under its caller.
assert abs(fx['A'] - fx['C'] - float(flame['C'].get('width'))) < 0.02 and fx['A > B'] == fx['A'], fx
" timeline.svg

# --- The demo's events: text, JSON, flame chart ---------------------------------------------------
"$orvo" demo run >demo.out 2>demo.err || fail "demo: exit status $? ($(head -c 300 demo.err))"
events=run/orvo-events.json
[ -f "$events" ] || fail "demo: no $events"
grep -qF "events:      $events" demo.out || fail "demo: the events file is not named"
grep -qF "orvo profile $events" demo.out || fail "demo: no word on how to read the events"
check demo_events "
import json, sys
d = json.load(open(sys.argv[1]))
runs = [e for e in d if e['ph'] == 'X']
assert sorted(e['name'] for e in runs) == ['DemoSolve', 'GaussJordan', 'RankBySVD', 'RigidMotion'], runs
top = [e for e in runs if e['args']['nesting'] == 0]
assert len(top) == 1 and top[0]['args']['replay'].endswith('Orvo001.ORVReplay'), top
for e in runs:
    assert top[0]['ts'] <= e['ts'] and e['ts'] + e['dur'] <= top[0]['ts'] + top[0]['dur'] + 1e-3, e
" "$events"

# A second demo into the same directory takes a free name and leaves the first file whole.
"$orvo" demo run >demo2.out 2>demo2.err || fail "demo again: exit status $?"
grep -qF "events:      run/orvo-events-2.json" demo2.out || fail "demo again: not orvo-events-2.json"
check two_files "
import json, sys
for name in sys.argv[1:]:
    assert len([e for e in json.load(open(name)) if e['ph'] == 'X']) == 4, name
" "$events" run/orvo-events-2.json

"$orvo" profile "$events" --svg flame.svg >profile.txt 2>profile.err || fail "profile: exit status $?"
for text in "orvo profile: $events" "DemoSolve > GaussJordan" "timeline and flame chart: flame.svg"; do
  grep -qF -- "$text" profile.txt || fail "profile: no '$text'"
done
"$orvo" profile "$events" --json >profile.json 2>profile.err || fail "profile --json: exit status $?"
check flame_chart "
import json, sys
import xml.etree.ElementTree as ET
d = json.load(open(sys.argv[1]))
ns = {'s': 'http://www.w3.org/2000/svg'}
root = ET.parse(sys.argv[2]).getroot()
boxes = root.findall(\"s:g[@class='box']\", ns)
titles = [b.find('s:title', ns).text.split(chr(10))[0] for b in boxes]
paths = [' > '.join(p['path']) for p in d['paths']]
assert sorted(titles) == sorted(paths), (titles, paths)
width = {t: float(b.find('s:rect', ns).get('width')) for t, b in zip(titles, boxes)}
total = {' > '.join(p['path']): p['totalMicroseconds'] for p in d['paths']}
scale = width['DemoSolve'] / total['DemoSolve']
for t in titles:
    assert abs(width[t] - total[t] * scale) <= 0.01 + 1e-6 * width['DemoSolve'], (t, width[t])
    assert 'calls 1' in [b for b in boxes if b.find('s:title', ns).text.startswith(t + chr(10))][0].find('s:title', ns).text
labelled = [b for b in boxes if b.find('s:text', ns) is not None]
assert any(b.find('s:text', ns).text == 'DemoSolve' for b in labelled)
assert root.find('.//s:script', ns) is None and 'href' not in open(sys.argv[2]).read()
# The timeline names the caller's thread as the events file does, and nothing calls it otherwise.
events = json.load(open(sys.argv[3]))
named = {e['tid']: e['args']['name'] for e in events if e['ph'] == 'M' and e['name'] == 'thread_name'}
tids = {e['tid'] for e in events if e['ph'] == 'X'}
g_all = list(root.iter('{http://www.w3.org/2000/svg}g'))
lanes = [g.find('s:text', ns).text for g in g_all if g.get('class') == 'lane']
assert lanes == [named[t] for t in sorted(tids)], (lanes, named)
runs = sorted(g.find('s:title', ns).text.split(chr(10))[0] for g in g_all if g.get('class') == 'run')
assert runs == sorted(e['name'] for e in events if e['ph'] == 'X'), runs
for text in [open(sys.argv[2]).read(), open(sys.argv[4]).read()]:
    for tid in tids:
        assert 'tid %d' % tid not in text and 'thread %d)' % tid not in text, tid
" profile.json flame.svg "$events" profile.txt

# One definition of own time: the demo's table and the profile of its events agree to the digit.
check own_time "
import re, sys
demo = open(sys.argv[1]).read().split('time per operator kind')[1]
text = open(sys.argv[2]).read()
def rows(part, pattern):
    return {m.group(1): m.groups()[1:] for m in re.finditer(pattern, part, re.M)}
d = rows(demo, r'^  (\w+) +(\d+) +([0-9.]+) +([0-9.]+%)$')
p = rows(text.split('call path')[0], r'^(\w+) +(\d+) +[0-9.]+ +([0-9.]+) +([0-9.]+%) ')
assert all(d[k] == p[k] for k in ['DemoSolve', 'RankBySVD', 'GaussJordan', 'RigidMotion']), (d, p)
total = re.search(r'^time in all: ([0-9.]+) ms', text, re.M).group(1)
assert d['total'] == ('4', total, '100.0%'), (d['total'], total)
" demo.out profile.txt

# --- Cut short, as a crash leaves the file: the report covers the complete events ---------------
head -c 400 known.json >cut.json  # inside the fourth line
"$orvo" profile cut.json --json >cut.out 2>cut.err || fail "cut: exit status $?"
check cut "
import json, sys
d = json.load(open(sys.argv[1]))
assert d['complete'] is False and 1 <= d['events'] < 5, d
" cut.out
"$orvo" profile cut.json >cut.txt 2>&1 || fail "cut text: exit status $?"
grep -qF "the file is cut short" cut.txt || fail "cut text: the report does not say the file is cut short"
# The library's own file, cut in the middle of a line.
size=$(wc -c <"$events")
head -c $((size * 2 / 3)) "$events" >demo-cut.json
"$orvo" profile demo-cut.json --json >demo-cut.out 2>demo-cut.err || fail "demo cut: exit status $?"
check demo_cut "
import json, sys
d = json.load(open(sys.argv[1]))
assert d['complete'] is False and 1 <= d['events'] < 4, d
" demo-cut.out

# --- Names that need escaping, in JSON and in the SVG ---------------------------------------------
cat >odd.json <<'EOF'
[{"name":"a<b>&\"c\u00e9","cat":"k","ph":"X","ts":0,"dur":10,"pid":1,"tid":1,"args":{}}]
EOF
"$orvo" profile odd.json --json --svg odd.svg >odd.out 2>odd.err || fail "odd: exit status $?"
check odd "
import json, sys
import xml.etree.ElementTree as ET
d = json.load(open(sys.argv[1]))
assert d['paths'][0]['path'] == ['a<b>&\"c\u00e9'], d['paths']
ns = {'s': 'http://www.w3.org/2000/svg'}
g = ET.parse(sys.argv[2]).getroot().findall(\"s:g[@class='box']\", ns)
assert len(g) == 1 and g[0].find('s:title', ns).text.startswith('a<b>&\"c\u00e9'), g
" odd.out odd.svg

# --- Unusable events: counted in one line on standard error; --strict makes them an error -------
cat >bad_events.json <<'EOF'
[
{"name":"Solve","cat":"SLV","ph":"X","ts":0,"dur":100,"pid":1,"tid":1,"args":{}}
,{"name":"Neg","cat":"N","ph":"X","ts":5,"dur":-3,"pid":1,"tid":1}
,{"name":"Huge","cat":"H","ph":"X","ts":5,"dur":1e308,"pid":1,"tid":1}
,{"name":"Huge","cat":"H","ph":"X","ts":5,"dur":1e308,"pid":1,"tid":1}
,{"name":"Tid","cat":"T","ph":"X","ts":5,"dur":1,"pid":1,"tid":1e300}
,{"name":"Open","cat":"O","ph":"B","ts":5,"pid":1,"tid":1}
,{"name":"Over","cat":"V","ph":"X","ts":50,"dur":100,"pid":1,"tid":1}
]
EOF
"$orvo" profile bad_events.json --json >bad.out 2>bad.err || fail "bad events: exit status $?"
[ "$(wc -l <bad.err)" -eq 1 ] || fail "bad events: not one line on standard error: $(cat bad.err)"
grep -qF '5 events skipped, 1 re-nested; the first at line 3: "dur" is negative' bad.err ||
  fail "bad events: $(cat bad.err)"
check bad_events "
import json, sys
def reject(name): raise ValueError(name)
d = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'), parse_constant=reject)
assert (d['events'], d['skipped'], d['renested']) == (2, 5, 1), d
assert d['firstProblem']['line'] == 3, d
" bad.out
"$orvo" profile bad_events.json --strict >strict.out 2>strict.err
[ $? -eq 2 ] || fail "--strict: not status 2"
[ -s strict.out ] && fail "--strict: wrote a report"
[ "$(wc -l <strict.err)" -eq 1 ] || fail "--strict: not one line on standard error"
"$orvo" profile known.json --strict >/dev/null 2>&1 && fail "--strict: known.json has a B without E"

# --- An empty file (a process that finished no run) has no events -------------------------------
: >empty.json
"$orvo" profile empty.json >empty.out 2>empty.err || fail "empty: exit status $?"
grep -qF "no events" empty.out || fail "empty: $(cat empty.out)"
[ -s empty.err ] && fail "empty: wrote to standard error"

# --- Any text: valid UTF-8 JSON and well-formed SVG; 100 000 nested events, linear output --------
python3 - <<'PY'
names = [b'\\ud83d\\ude00 pair', b'lone \\ud83d high', b'lone \\udc00 low', b'bad \xff\xfe bytes',
         b'nul \\u0000 \\u0001 \\uffff', '\u6587'.encode() * 80]
with open('odd2.json', 'wb') as f:
    f.write(b'[')
    for i, n in enumerate(names):
        f.write((b',' if i else b'') + b'{"name":"' + n + b'","cat":"k","ph":"X","ts":%d,"dur":%d,"tid":1}' % (i * 1000, 900 - i * 100))
    f.write(b']')
with open('deep.json', 'w') as f:
    event = '{"name":"Solve","cat":"SLV","ph":"X","ts":0,"dur":1000,"tid":1}'
    f.write('[\n' + '\n,'.join(event for _ in range(100000)) + '\n]\n')
PY
for f in odd2.json deep.json; do
  "$orvo" profile "$f" --json --svg "$f.svg" >"$f.out" 2>"$f.err" || fail "$f: exit status $?"
  "$orvo" profile "$f" >"$f.txt" 2>>"$f.err" || fail "$f text: exit status $?"
  check "utf8_$f" "
import json, sys
import xml.etree.ElementTree as ET
def reject(name): raise ValueError(name)
d = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'), parse_constant=reject)
open(sys.argv[3], 'rb').read().decode('utf-8')
ET.parse(sys.argv[2])
assert d['skipped'] == 0 and d['renested'] == 0, d
" "$f.out" "$f.svg" "$f.txt"
done
check deep "
import json, sys, os
d = json.load(open(sys.argv[1]))
assert d['events'] == 100000 and len(d['paths']) == 100000, d['events']
deepest = max(d['paths'], key=lambda p: p['depth'])
assert deepest['depth'] == 100000 and 'path' not in deepest and deepest['parent'] is not None
for name in sys.argv[1:]:
    assert os.path.getsize(name) < 100000 * 400, (name, os.path.getsize(name))
" deep.json.out deep.json.txt deep.json.svg
check surrogates "
import json, sys
d = json.load(open(sys.argv[1]))
names = [p['name'] for p in d['paths']]
for want in ['\U0001F600 pair', 'lone \uFFFD high', 'lone \uFFFD low', 'bad \uFFFD\uFFFD bytes',
             'nul \x00 \x01 \uFFFF']:
    assert want in names, (want, names)
" odd2.json.out

# --- Errors: status 2 and one line on standard error -----------------------------------------------
echo 'not json' >bad.json
for args in "missing.json" "bad.json" ""; do
  # shellcheck disable=SC2086
  "$orvo" profile $args >err.out 2>err.err
  rc=$?
  [ "$rc" -eq 2 ] || fail "profile '$args': exit status $rc, expected 2"
  [ -s err.out ] && fail "profile '$args': wrote to standard output"
  [ "$(wc -l <err.err)" -eq 1 ] || fail "profile '$args': not one line on standard error"
done
"$orvo" profile known.json --svg /nonexistent-dir/x.svg >/dev/null 2>err.err
[ $? -eq 2 ] || fail "profile to an unwritable SVG: not status 2"

if [ "$failures" -gt 0 ]; then
  echo "$failures profile CLI check(s) failed" >&2
  exit 1
fi
echo "profile CLI checks passed"
