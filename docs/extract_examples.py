#!/usr/bin/env python3
"""Collects the usage examples of the exported headers into one C++ program.

An example is the indented code that follows a line "// Example:" (or "// Example: <what>")
in the opening comment of a header, or a ```cpp block of the README's "First ten minutes". Each
becomes the body of a function of its own, with #line directives, so a compile error points at
the header's comment or the README's line; main calls them one by one.

  extract_examples.py OUTPUT.cpp HEADER... [README.md]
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


def markdown_examples(path, section='## First ten minutes'):
    """The ```cpp blocks of one section of a Markdown file."""
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    found = []
    inside = False
    current = None
    for number, line in enumerate(lines, 1):
        if line.startswith('## '):
            inside = line.strip() == section
        elif inside and current is None and line.strip() == '```cpp':
            current = []
        elif current is not None and line.strip() == '```':
            found.append(current)
            current = None
        elif current is not None:
            current.append((number, line))
    return [e for e in found if e]


def examples(path):
    if path.endswith('.md'):
        return markdown_examples(path)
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


def main():
    output, headers = sys.argv[1], sys.argv[2:]
    functions = []
    output_name = os.path.basename(output)
    text = ['// Generated from the usage examples of the headers and the README.',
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
    new = '\n'.join(text) + '\n'
    # Rewritten only when changed, so that the program is rebuilt only then.
    if not os.path.exists(output) or open(output, encoding='utf-8').read() != new:
        with open(output, 'w', encoding='utf-8') as f:
            f.write(new)


if __name__ == '__main__':
    main()
