#!/usr/bin/env bash
# Regenerates every figure that README.md and docs/ print from a program's output, so that none
# drifts from what the code does:
#   - the sample output of `orvo demo` (README, the block after <!-- figure: demo -->);
#   - the report of `orvo profile` on the demo's events (README, <!-- figure: profile -->) and
#     its picture, docs/profile.svg (timeline and flame chart);
#   - the cost of trace events (README, <!-- figure: trace-cost -->), from the trace_events_run
#     row of docs/benchmarks.md, which bench/run writes (the benchmark itself is not run here).
# With --check nothing is written: the committed figures are compared with a fresh run's
# structure (lines with their numbers masked, table rows in order of name, the picture's lanes,
# boxes and headings), and the trace cost with docs/benchmarks.md to the digit. Timings differ
# from run to run; names, columns and shape may not.
#
# usage: scripts/figures.sh [--check] [ORVO]
#   ORVO: the orvo tool (default: build/release/tools/orvo)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mode=write
if [ "${1:-}" = "--check" ]; then
  mode=check
  shift
fi
orvo=${1:-$root/build/release/tools/orvo}
if [ ! -x "$orvo" ]; then
  echo "figures.sh: no orvo tool at $orvo (build the orvo target, or name it)" >&2
  exit 2
fi
orvo=$(cd "$(dirname "$orvo")" && pwd)/$(basename "$orvo")

work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-figures.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The demo as a new user runs it: in a fresh folder, no Orvo options of the caller's.
unset_options=()
while IFS= read -r name; do unset_options+=(-u "$name"); done < <(env | sed -n 's/^\(Orvo[^=]*\)=.*/\1/p')
(
  cd "$work"
  env "${unset_options[@]}" "$orvo" demo orvo-demo >demo.txt
  env "${unset_options[@]}" "$orvo" profile orvo-demo/orvo-events.json --svg profile.svg >profile.txt
)

python3 - "$mode" "$root" "$work" <<'PY'
import re
import sys
import xml.etree.ElementTree as ET

mode, root, work = sys.argv[1:4]
readme_path = root + '/README.md'
svg_path = root + '/docs/profile.svg'
bench_path = root + '/docs/benchmarks.md'
readme = open(readme_path, encoding='utf-8').read()
problems = []

# --- The blocks of README.md ----------------------------------------------------------------
def block(name):
    """The span of the fenced block after the marker line <!-- figure: name -->."""
    m = re.search(r'<!-- figure: %s -->\n```text\n(.*?)```\n' % re.escape(name), readme, re.S)
    if not m:
        sys.exit('figures.sh: README.md has no ```text block after <!-- figure: %s -->' % name)
    return m.start(1), m.end(1)

NUMBER = re.compile(r'\d+(\.\d+)?')

def shape(text):
    """Lines with numbers masked and blanks collapsed; in each paragraph the lines after the
    first (a table's rows) in order of text, so that an order by time does not count."""
    paragraphs = []
    for paragraph in text.strip('\n').split('\n\n'):
        lines = [' '.join(NUMBER.sub('#', line).split()) for line in paragraph.split('\n')]
        paragraphs.append(lines[:1] + sorted(lines[1:]))
    return paragraphs

def compare(name, committed, fresh):
    a, b = shape(committed), shape(fresh)
    if a == b:
        return
    for i in range(max(len(a), len(b))):
        pa = a[i] if i < len(a) else []
        pb = b[i] if i < len(b) else []
        if pa != pb:
            diff = [l for l in pb if l not in pa][:3] or [l for l in pa if l not in pb][:3]
            problems.append('%s: paragraph %d differs from a fresh run, e.g. %s' % (name, i + 1, diff))
            return

fresh = {
    'demo': open(work + '/demo.txt', encoding='utf-8').read(),
    'profile': '$ orvo profile orvo-demo/orvo-events.json --svg profile.svg\n' +
               open(work + '/profile.txt', encoding='utf-8').read(),
}

# --- The cost of trace events, from the benchmark table ---------------------------------------
row = re.search(r'^\| trace_events_run \|[^|]*\| ([0-9.]+) µs \| ([0-9.]+) µs \(off\) \|'
                r'(?:[^|]*\|){3} ([0-9.]+) \|', open(bench_path, encoding='utf-8').read(), re.M)
if not row:
    sys.exit('figures.sh: docs/benchmarks.md has no trace_events_run row')
on, off, allocs = float(row.group(1)), float(row.group(2)), float(row.group(3))
EVENTS_PER_ITERATION = 4  # a top-level run and three nested runs
fresh['trace-cost'] = (
    'Cost: off, one test per run; on, about %.2g µs and %.3g allocations per run on the benchmark\n'
    'machine (a top-level run with three nested runs: %s µs off, %s µs on, CPU time;\n'
    '`trace_events_run` in [docs/benchmarks.md](docs/benchmarks.md)).\n'
    % ((on - off) / EVENTS_PER_ITERATION, allocs / EVENTS_PER_ITERATION, row.group(2), row.group(1)))

def prose(name):
    m = re.search(r'<!-- figure: %s -->\n(.*?)\n\n' % re.escape(name), readme, re.S)
    if not m:
        sys.exit('figures.sh: README.md has no paragraph after <!-- figure: %s -->' % name)
    return m.start(1), m.end(1)

# --- The picture ----------------------------------------------------------------------------
NS = '{http://www.w3.org/2000/svg}'

def picture(path):
    """What the picture shows, without its sizes and times."""
    svg = ET.parse(path).getroot()
    groups = list(svg.iter(NS + 'g'))
    def titles(cls):
        return sorted(g.find(NS + 'title').text.split('\n')[0] for g in groups if g.get('class') == cls)
    return {
        'lanes': [g.find(NS + 'text').text for g in groups if g.get('class') == 'lane'],
        'runs': titles('run'),
        'boxes': titles('box'),
        'headings': [NUMBER.sub('#', t.text) for t in svg.iter(NS + 'text') if t.get('class') == 'heading'],
        'ticks': sum(1 for t in svg.iter(NS + 'text') if t.get('class') == 'tick') > 1,
    }

if mode == 'check':
    for name in ('demo', 'profile'):
        start, end = block(name)
        compare('README.md, ' + name, readme[start:end], fresh[name])
    start, end = prose('trace-cost')
    if readme[start:end] + '\n' != fresh['trace-cost']:
        problems.append('README.md, trace cost: not the figures of docs/benchmarks.md:\n' + fresh['trace-cost'])
    try:
        a, b = picture(svg_path), picture(work + '/profile.svg')
        for key in a:
            if a[key] != b[key]:
                problems.append('docs/profile.svg: its %s differ from a fresh run: %s, fresh %s' % (key, a[key], b[key]))
    except (OSError, ET.ParseError, AttributeError) as e:
        problems.append('docs/profile.svg: %s' % e)
    if problems:
        print('\n'.join(problems), file=sys.stderr)
        print('figures.sh: the figures are stale; run scripts/figures.sh to write them anew', file=sys.stderr)
        sys.exit(1)
    print('figures.sh: README.md and docs/profile.svg match a fresh run')
    sys.exit(0)

# Written from the last block up, so that the earlier spans stay where they are.
spans = [(block('demo'), fresh['demo']), (block('profile'), fresh['profile']),
         (prose('trace-cost'), fresh['trace-cost'].rstrip('\n'))]
for (start, end), text in sorted(spans, key=lambda s: -s[0][0]):
    readme = readme[:start] + text + readme[end:]
open(readme_path, 'w', encoding='utf-8').write(readme)
open(svg_path, 'wb').write(open(work + '/profile.svg', 'rb').read())
print('figures.sh: wrote README.md (demo, profile, trace cost) and docs/profile.svg')
PY
