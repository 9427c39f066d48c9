#!/usr/bin/env bash
# Opens what people look at in a browser, in headless Chromium, and fails where a browser would
# show them something broken:
#   - the pictures of `orvo profile --svg` (the demo's events, and two threads with names that
#     need escaping), loaded directly as SVG: an XML error makes Chromium replace the picture by a
#     "This page contains the following errors" box (a <parsererror> element in the DOM);
#   - the API reference's main pages (main page, choosing a solver, options, a class page): a
#     console message (a script error), a page whose scripts did not build the menu, a local file
#     the page loads or links to that is missing, and every SVG the pages embed (class diagrams),
#     opened as SVG like the profile pictures;
#   - the figures committed as SVG in docs/.
# One screenshot of each is kept in OUT_DIR (a CI artefact), with the DOM and the browser's log.
#
# usage: tests/browser_check.sh ORVO HTML_DIR [OUT_DIR]
#   ORVO      the orvo tool
#   HTML_DIR  the Doxygen HTML of the reference (cmake --build <dir> --target docs writes
#             <dir>/docs/reference/html; the docs_reference test <dir>/docs/check/html)
#   OUT_DIR   screenshots and logs (default build/browser)
# CHROMIUM names the browser (default chromium, the Debian package).
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 ORVO HTML_DIR [OUT_DIR]" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
orvo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
html=$(cd "$2" && pwd)
out=${3:-build/browser}
chromium=${CHROMIUM:-chromium}
if ! command -v "$chromium" >/dev/null; then
  echo "no $chromium (scripts/deps.sh test installs it)" >&2
  exit 2
fi
[ -f "$html/index.html" ] || { echo "no $html/index.html: build the reference first" >&2; exit 2; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/logs" "$out/work" "$out"/*.png
mkdir "$out/logs" "$out/work"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT

page_size="1280,900"  # a laptop's window: the reference's tree, menu and text side by side
frame_height=100      # px of the window new headless keeps for a browser frame it does not draw
max_height=4000       # a deeper flame chart is cut there in its screenshot, not in its check
load_budget=3000      # ms of virtual time after loading, for the scripts the pages start late
launch_timeout=60     # s; a browser that hangs fails the check instead of the whole CI run

failures=0
fail() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}

# browse NAME URL WIDTH,HEIGHT: loads the URL, writes NAME.png, logs/NAME.dom and logs/NAME.log.
browse() {
  local name=$1 url=$2 size=$3
  if ! timeout "$launch_timeout" "$chromium" --headless=new --no-sandbox --disable-gpu \
    --user-data-dir="$profile" --no-first-run --disable-extensions --hide-scrollbars \
    --disable-background-networking --disable-component-update --disable-sync \
    --disable-default-apps --disable-breakpad --mute-audio \
    --enable-logging=stderr --v=0 --virtual-time-budget="$load_budget" \
    --window-size="$size" --screenshot="$out/$name.png" --dump-dom "$url" \
    >"$out/logs/$name.dom" 2>"$out/logs/$name.log"; then
    fail "$name: the browser failed on $url (log: $out/logs/$name.log)"
    return 1
  fi
  if [ ! -s "$out/$name.png" ] || [ ! -s "$out/logs/$name.dom" ]; then
    fail "$name: no screenshot or no DOM of $url (log: $out/logs/$name.log)"
    return 1
  fi
  echo "  $name: $out/$name.png"
}

# Messages the page's scripts wrote to the console, uncaught exceptions among them.
console_messages() {
  grep -E ':CONSOLE[:(]' "$out/logs/$1.log" || true
}

# check_svg NAME FILE: the picture loads as SVG (its own root element, no parser error box).
check_svg() {
  local name=$1 file=$2 size start messages errors
  size=$(python3 - "$file" "$max_height" "$frame_height" <<'PY'
import re, sys
head = open(sys.argv[1], 'rb').read(4096).decode('utf-8', 'replace')
tag = re.search(r'<svg\b[^>]*>', head)
def length(attr, default):
    m = tag and re.search(r'\b' + attr + r'="([0-9.]+)(?:px|pt)?"', tag.group(0))
    return int(float(m.group(1))) + 1 if m else default
height = min(max(length('height', 600), 50), int(sys.argv[2]))
print('%d,%d' % (max(length('width', 800), 50), height + int(sys.argv[3])))
PY
  )
  browse "$name" "file://$file" "$size" || return 0
  start=$(head -c 200 "$out/logs/$name.dom")
  if grep -q '<parsererror' "$out/logs/$name.dom"; then
    errors=$(grep -o -m 3 'error on line[^<]*' "$out/logs/$name.dom")
    errors=${errors//&lt;/<}
    errors=${errors//&gt;/>}
    fail "$name: $file is not well-formed XML: ${errors//&amp;/&}"
  elif [[ $start != *"<svg"* || $start == "<html"* ]]; then
    fail "$name: $file did not load as an SVG document: $start"
  fi
  messages=$(console_messages "$name")
  [ -z "$messages" ] || fail "$name: console: $messages"
}

# check_page NAME FILE TEXT: the page loads without console messages, its scripts built the menu,
# it shows TEXT, no markup shows as text (a tag Doxygen escaped, a Markdown table row cut off
# from its table), and every local file it loads or links to exists. Lists the SVGs it embeds.
check_page() {
  local name=$1 file=$2 text=$3 messages
  [ -f "$file" ] || { fail "$name: no $file"; return 0; }
  browse "$name" "file://$file" "$page_size" || return 0
  messages=$(console_messages "$name")
  [ -z "$messages" ] || fail "$name: console: $messages"
  grep -q 'id="main-menu"' "$out/logs/$name.dom" || fail "$name: the menu was not built (scripts)"
  if grep -q 'id="nav-tree-contents"' "$out/logs/$name.dom" &&
    ! grep -q 'class="item' "$out/logs/$name.dom"; then
    fail "$name: the navigation tree was not built (scripts)"
  fi
  grep -qF -- "$text" "$out/logs/$name.dom" || fail "$name: no '$text' on the page"
  python3 - "$out/logs/$name.dom" "$(dirname "$file")" >"$out/logs/$name.refs" <<'PY' ||
import html.parser, os, re, sys, urllib.parse
dom, base = sys.argv[1], sys.argv[2]
loads = {'img': 'src', 'script': 'src', 'iframe': 'src', 'object': 'data', 'embed': 'src'}
frames = ('iframe', 'object', 'embed')  # diagrams; an <img> SVG is one of Doxygen's own icons
verbatim = ('script', 'style', 'pre', 'code', 'tt', 'textarea')
tag_as_text = re.compile(
    r'</?(tt|code|em|strong|b|i|a|p|br|span|div|sub|sup|table|tr|td|th)\b[^<>]*>')
table_row_as_text = re.compile(r'^\s*\|.*\|.*\|')
class Refs(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.refs, self.leaks, self.paragraph = [], [], None
        self.verbatim = 0  # depth inside elements whose text is code
        self.fragment = 0  # open <div>s inside a code fragment (Doxygen's <div class="fragment">)
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in verbatim:
            self.verbatim += 1
        if tag == 'div' and (self.fragment or 'fragment' in (a.get('class') or '').split()):
            self.fragment += 1
        if tag == 'p':
            self.paragraph = ''
        if tag in loads and a.get(loads[tag]):
            self.refs.append(('loads', tag, a[loads[tag]]))
        elif tag == 'link' and a.get('href'):
            self.refs.append(('loads', tag, a['href']))
        elif tag == 'a' and a.get('href'):
            self.refs.append(('links to', tag, a['href']))
    def handle_endtag(self, tag):
        if tag in verbatim and self.verbatim:
            self.verbatim -= 1
        if tag == 'div' and self.fragment:
            self.fragment -= 1
        if tag == 'p' and self.paragraph is not None:
            if table_row_as_text.match(self.paragraph):
                self.leaks.append('a table row as text: ' + self.paragraph.strip()[:80])
            self.paragraph = None
    def handle_data(self, data):
        if self.verbatim or self.fragment:
            return
        if self.paragraph is not None:
            self.paragraph += data
        m = tag_as_text.search(data)
        if m:
            self.leaks.append('markup as text: %s in "%s"' % (m.group(0), data.strip()[:80]))
p = Refs()
p.feed(open(dom, encoding='utf-8', errors='replace').read())
missing, svgs = set(), set()
for leak in p.leaks:
    print('leak', leak)
for kind, tag, ref in p.refs:
    url = urllib.parse.urlsplit(ref)
    if url.scheme not in ('', 'file') or not url.path:
        continue
    path = urllib.parse.unquote(url.path)
    path = os.path.normpath(path if os.path.isabs(path) else os.path.join(base, path))
    if not os.path.isfile(path):
        missing.add('%s <%s> %s: no such file' % (kind, tag, ref))
    elif tag in frames and path.endswith('.svg'):
        svgs.add(path)
    elif tag == 'link' and path.endswith('.css'):
        # The pictures a style sheet draws with (tabs, tree icons).
        sheet = open(path, encoding='utf-8', errors='replace').read()
        for image in re.findall(r'url\(\s*[\'"]?([^\'")]+)', sheet):
            image_url = urllib.parse.urlsplit(image)
            if image_url.scheme in ('', 'file') and image_url.path and not os.path.isfile(
                    os.path.join(os.path.dirname(path), urllib.parse.unquote(image_url.path))):
                missing.add('%s draws with %s: no such file' % (ref, image))
for m in sorted(missing):
    print('missing', m)
for s in sorted(svgs):
    print('svg', s)
PY
    fail "$name: the page's links could not be read"
  local line
  while IFS= read -r line; do
    case "$line" in
      missing\ *) fail "$name: ${line#missing }" ;;
      leak\ *) fail "$name: ${line#leak }" ;;
      svg\ *) embedded[${line#svg }]=1 ;;
    esac
  done <"$out/logs/$name.refs"
}

echo "screenshots in $out"

# --- Pictures of orvo profile --svg -----------------------------------------------------------
# profile_svg NAME EVENTS: draws the events' picture and opens it.
profile_svg() {
  if "$orvo" profile "$2" --svg "$1.svg" >"$1.out" 2>&1; then
    check_svg "$1" "$PWD/$1.svg"
  else
    fail "orvo profile $2 --svg: exit status $? ($(tail -n 3 "$1.out"))"
  fi
}
cd "$out/work"
# The demo's own events, whose file it names on a line "events:  PATH".
if "$orvo" demo run >demo.out 2>&1; then
  demo_events=$(sed -n 's/^ *events: *\([^ ]*\.json\).*/\1/p' demo.out)
  demo_events=${demo_events%%$'\n'*}
  if [ -n "$demo_events" ] && [ -f "$demo_events" ]; then
    profile_svg profile-demo "$demo_events"
  else
    fail "orvo demo: no events file named in $PWD/demo.out"
  fi
else
  fail "orvo demo: exit status $? ($(tail -n 3 demo.out))"
fi
# Two threads, nested calls, and names with every character XML escapes.
cat >threads.json <<'EOF'
[
{"name":"Solve <A & B>","cat":"SLV","ph":"X","ts":0,"dur":100,"pid":1,"tid":7,"args":{"run":1,"nesting":0,"rc":0}}
,{"name":"Step \"1\" 'x'","cat":"STP","ph":"X","ts":10,"dur":30,"pid":1,"tid":7,"args":{"run":2,"nesting":1,"rc":0}}
,{"name":"Leaf ]]> \u00e9","cat":"LEF","ph":"X","ts":20,"dur":5,"pid":1,"tid":7,"args":{"run":3,"nesting":2,"rc":0}}
,{"name":"Leaf ]]> \u00e9","cat":"LEF","ph":"X","ts":50,"dur":10,"pid":1,"tid":7,"args":{"run":4,"nesting":1,"rc":0}}
,{"name":"Solve <A & B>","cat":"SLV","ph":"X","ts":30,"dur":50,"pid":1,"tid":8,"args":{"run":0,"nesting":0,"rc":0,"parallel":true}}
]
EOF
profile_svg profile-threads threads.json
cd "$repo"

# --- The reference ---------------------------------------------------------------------------
declare -A embedded=()
check_page reference-main "$html/index.html" "Conventions that hold everywhere"
check_page reference-choosing-a-solver "$html/md_choosing_a_solver.html" "Choosing a solver"
check_page reference-options "$html/md_options.html" "Options reference"
check_page reference-class "$html/classOrvoExternalObject.html" "OrvoExternalObject Class Reference"
for svg in "${!embedded[@]}"; do
  check_svg "reference-$(basename "$svg" .svg)" "$svg"
done

# --- Figures committed as SVG ----------------------------------------------------------------
for svg in docs/*.svg; do
  if [ -f "$svg" ]; then check_svg "docs-$(basename "$svg" .svg)" "$repo/$svg"; fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures browser check(s) failed; screenshots and logs in $out" >&2
  exit 1
fi
echo "all pages and pictures render; screenshots in $out"
