#!/usr/bin/env python3
"""Extracts the code that the documentation shows, so that CI compiles and runs it as printed.

Headers: an example is the indented code that follows a line "// Example:" (or "// Example:
<what>") in the opening comment of a header. Each becomes the body of a function of its own,
with #line directives, so a compile error points at the header's comment; main calls them one
by one.

  extract_examples.py OUTPUT.cpp HEADER...

Markdown pages (README.md, docs/*.md): every ```cpp, ```cmake and ```sh block is written to a
file of its own under OUTDIR/<page>/, exactly as printed (a C++ file gets one #line directive in
front, so that errors point at the page). A block takes the name given by an HTML comment on the
line before it, "<!-- file: main.cpp -->", otherwise <page>_<line>.<cpp|cmake|sh>. Each page
becomes a CMake project built against the installed package: the page's own CMakeLists.txt when
it shows one, with the targets of its other C++ blocks appended; every block that defines main
is a program (listed in programs.txt, one per line, to be run), every other C++ block is
compiled as a translation unit. Shell blocks are written only: the scripts that run them say
which (scripts/main.sh runs the README's step 1).

  extract_examples.py --markdown OUTDIR PAGE.md...
"""
import os
import re
import sys

FULL_LINE = re.compile(r'^\s*//(.*)$')


def opening_block(lines):
    """The comment lines before the first line of code, with their 1-based numbers."""
    block = []
    for number, line in enumerate(lines, 1):
        m = FULL_LINE.match(line)
        if not m:
            break
        block.append((number, m.group(1)))
    return block


def examples(path):
    with open(path, encoding='utf-8') as f:
        block = opening_block(f.read().split('\n'))
    found = []
    current = None
    for number, body in block:
        if re.match(r'^ Example\b.*:', body):
            current = []
            found.append(current)
            continue
        if current is None:
            continue
        if body.startswith('   ') or body.strip() == '':
            current.append((number, body[3:] if body.strip() else ''))
        elif current:
            current = None  # prose after the code ends the example
    return [e for e in found if any(text for _, text in e)]


FENCE = re.compile(r'^```(cpp|cmake|sh)\s*$')
NAME = re.compile(r'^<!--\s*file:\s*(\S+)\s*-->\s*$')
EXTENSIONS = {'cpp': 'cpp', 'cmake': 'cmake', 'sh': 'sh'}
DEFINES_MAIN = re.compile(r'^\s*int\s+main\s*\(', re.M)


def markdown_blocks(path):
    """(language, name or None, first line number, text) of each code block of a page."""
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    blocks = []
    current = None
    for number, line in enumerate(lines, 1):
        if current is None:
            m = FENCE.match(line)
            if m:
                named = NAME.match(lines[number - 2]) if number >= 2 else None
                current = (m.group(1), named.group(1) if named else None, number + 1, [])
        elif line.strip() == '```':
            blocks.append((current[0], current[1], current[2], '\n'.join(current[3]) + '\n'))
            current = None
        else:
            current[3].append(line)
    if current is not None:
        sys.exit('%s:%d: code block without its closing fence' % (path, current[2] - 1))
    return blocks


def write_if_changed(path, text):
    # Rewritten only when changed, so that what depends on it is rebuilt only then.
    if not os.path.exists(path) or open(path, encoding='utf-8').read() != text:
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)


def markdown_project(outdir, page):
    stem = os.path.splitext(os.path.basename(page))[0]
    folder = os.path.join(outdir, stem)
    os.makedirs(folder, exist_ok=True)
    shown = page.replace('\\', '/')
    own_lists = None
    sources = []
    for language, name, first, text in markdown_blocks(page):
        name = name or '%s_%d.%s' % (stem, first, EXTENSIONS[language])
        if language == 'cpp':
            write_if_changed(os.path.join(folder, name), '#line %d "%s"\n%s' % (first, shown, text))
            sources.append((name, bool(DEFINES_MAIN.search(text))))
        elif language == 'cmake' and name == 'CMakeLists.txt':
            own_lists = text  # written below, with the other blocks' targets
        else:
            write_if_changed(os.path.join(folder, name), text)
    if own_lists is None:
        own_lists = ('cmake_minimum_required(VERSION 3.25)\n'
                     'project(%sExamples LANGUAGES CXX)\n'
                     'find_package(OrvoUtilities CONFIG REQUIRED)\n' % stem)
    used = set(re.findall(r'add_executable\(\s*(\w+)\s+([\w.+-]+)', own_lists))
    built = {source: target for target, source in used}
    lists = [own_lists, '# The other C++ blocks of %s.' % shown]
    programs = []
    for source, has_main in sources:
        target = built.get(source)
        if target is None:
            target = os.path.splitext(source)[0].replace('.', '_')
            kind = 'add_executable(%s %s)' if has_main else 'add_library(%s OBJECT %s)'
            lists.append(kind % (target, source))
            lists.append('target_link_libraries(%s PRIVATE OrvoUtilities::OrvoUtilities)' % target)
        if has_main:
            programs.append(target)
    write_if_changed(os.path.join(folder, 'CMakeLists.txt'), '\n'.join(lists) + '\n')
    write_if_changed(os.path.join(folder, 'programs.txt'),
                     ''.join(p + '\n' for p in programs))


def main():
    if sys.argv[1] == '--markdown':
        for page in sys.argv[3:]:
            markdown_project(sys.argv[2], page)
        return
    output, headers = sys.argv[1], sys.argv[2:]
    functions = []
    output_name = os.path.basename(output)
    text = ['// Generated from the usage examples of the headers.',
            '#include <cstdio>', '#include <iostream>', '#include <sstream>', '',
            '#include "OrvoUtilities.h"', '',
            'namespace {']
    for header in headers:
        stem = os.path.splitext(os.path.basename(header))[0]
        for k, example in enumerate(examples(header)):
            name = 'Example_%s_%d' % (stem, k)
            functions.append((name, stem))
            text.append('void %s() {' % name)
            text.append('#line %d "%s"' % (example[0][0], header.replace('\\', '/')))
            for number, line in example:
                text.append(line)
            text.append('}')
            text.append('#line %d "%s"' % (len(text) + 2, output_name))
    text.append('}  // namespace')
    text.append('')
    text.append('int main() {')
    for name, stem in functions:
        text.append('  std::printf("-- %s\\n");' % stem)
        text.append('  %s();' % name)
        text.append('  std::printf("\\n");')
    text.append('  std::printf("%d examples ran\\n");' % len(functions))
    text.append('  return 0;')
    text.append('}')
    write_if_changed(output, '\n'.join(text) + '\n')


if __name__ == '__main__':
    main()
