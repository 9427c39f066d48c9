#!/usr/bin/env python3
"""Doxygen input filter for the exported headers.

The headers are commented with plain // lines, as people read them in an editor. Doxygen only
reads its own comment forms, so this filter hands it the same text with:
- the opening comment block of the file turned into the file's documentation;
- a // block in front of a declaration turned into ///, a trailing // into ///<;
- an example block (lines indented by three or more blanks after an empty // line) turned into
  a code block;
- the characters that start Doxygen commands, HTML tags or entities escaped, so any prose
  reads as written and raises no warning.
Section headings ("// --- Shape ---") and comments inside function bodies stay plain.
Every input line gives exactly one output line, so line numbers in warnings stay right; the
opening comment is repeated for the header's main class after the last line.
"""
import re
import sys

ESCAPE = re.compile(r'([\\@<>&#%$])')
HEADING = re.compile(r'^\s*//\s*---')
FULL_LINE = re.compile(r'^(\s*)//(.*)$')
SCOPE_OPENER = re.compile(r'\b(class|struct|union|enum|namespace)\b|\bextern\s+"C"')
ACCESS = re.compile(r'^\s*(public|protected|private)\s*:\s*$')


def escape_prose(text):
    """Escapes command characters outside `code spans`."""
    parts = text.split('`')
    for i in range(0, len(parts), 2):
        parts[i] = ESCAPE.sub(r'\\\1', parts[i])
    if len(parts) % 2 == 0:  # an unmatched backtick: escape the rest as prose too
        parts[-1] = ESCAPE.sub(r'\\\1', parts[-1])
    return '`'.join(parts)


def split_code_comment(line):
    """Returns (code, comment text or None) for a line of code, ignoring // inside literals."""
    in_string = None
    i = 0
    while i < len(line):
        c = line[i]
        if in_string:
            if c == '\\':
                i += 2
                continue
            if c == in_string:
                in_string = None
        elif c in '"\'':
            in_string = c
        elif line.startswith('//', i):
            return line[:i], line[i + 2:]
        elif line.startswith('/*', i):
            return line, None
        i += 1
    return line, None


def braces(code):
    """Opening and closing braces of a code fragment, outside literals."""
    stripped = re.sub(r'"(\\.|[^"\\])*"|\'(\\.|[^\'\\])*\'', '', code)
    return stripped.count('{'), stripped.count('}')


def convert_block(lines, is_file_block):
    """Turns one run of full-line // comments into Doxygen lines (same count)."""
    out = []
    bodies = [FULL_LINE.match(l).group(2) for l in lines]
    indent = FULL_LINE.match(lines[0]).group(1)
    in_code = False
    for k, body in enumerate(bodies):
        is_empty = body.strip() == ''
        next_is_code = k + 1 < len(bodies) and bodies[k + 1].startswith('   ') and \
            bodies[k + 1].strip() != ''
        if in_code and is_empty and next_is_code:
            out.append(indent + '///')  # a blank line inside the example
            continue
        if in_code and (is_empty or not body.startswith('   ')):
            out.append(indent + '/// \\endcode' + ('' if is_empty else ' ' + escape_prose(body)))
            in_code = False
            continue
        if in_code:
            out.append(indent + '///' + body[1:] if body.startswith(' ') else indent + '///' + body)
            continue
        if is_empty and next_is_code:
            out.append(indent + '/// \\code{.cpp}')
            in_code = True
            continue
        out.append(indent + '///' + escape_prose(body))
    if in_code:
        out[-1] += ' \\endcode'
    if is_file_block:
        out[-1] += ' \\file'
    return out


def filter_text(text):
    out = []
    body_depth = 0  # braces of function bodies and initialisers open around the current line
    scope_stack = []  # for every open brace: True for a function body
    block = []
    file_block_pending = True  # the first comment block, before any code, documents the file
    file_block = []

    for line in text.split('\n'):
        m = FULL_LINE.match(line)
        if m and body_depth == 0 and not HEADING.match(line):
            block.append(line)
            continue
        stripped = line.strip()
        if block:
            if file_block_pending:
                out.extend(convert_block(block, True))
                file_block = block
            elif stripped and not stripped.startswith('#') and not HEADING.match(line) and \
                    not ACCESS.match(line):
                out.extend(convert_block(block, False))
            else:  # a free-standing comment
                out.extend(block)
            block = []
            file_block_pending = False
        if stripped == '' or m or stripped.startswith('#'):
            out.append(line)  # blank, preprocessor, heading or comment inside a body
            if stripped.startswith('#') and not stripped.startswith('#pragma'):
                file_block_pending = False
            continue
        file_block_pending = False
        code, comment = split_code_comment(line)
        opened, closed = braces(code)
        is_scope = bool(SCOPE_OPENER.search(code))
        if comment is not None and body_depth == 0 and code.strip() and \
                not ACCESS.match(code) and not code.rstrip().endswith('{') and \
                code.strip() not in ('}', '};'):
            line = code + '///<' + escape_prose(comment)
        out.append(line)
        for _ in range(opened):
            is_body = not is_scope
            scope_stack.append(is_body)
            body_depth += is_body
        for _ in range(closed):
            if scope_stack:
                body_depth -= scope_stack.pop()
    if block:
        out.extend(convert_block(block, file_block_pending))
    # The opening comment describes the header's main class as well: repeat it for the class
    # below the last line, where it moves no line number.
    name = main_class(text, file_block)
    if name:
        out.append('/// \\class ' + name)
        out.extend(convert_block(file_block, False))
    return '\n'.join(out)


def main_class(text, file_block):
    """The class named like the header, else the one the opening comment starts with."""
    candidates = []
    if file_block:
        first = FULL_LINE.match(file_block[0]).group(2).strip()
        word = re.match(r'(\w+)\s*:', first)
        if word:
            candidates.append(word.group(1))
    base = re.sub(r'\.h$', '', sys.argv[1].replace('\\', '/').split('/')[-1]) if len(sys.argv) > 1 else ''
    candidates.insert(0, base)
    for name in candidates:
        if name and re.search(r'\b(class|struct)\s+(ORVO_EXPORT\s+)?' + name + r'\b[^;]*\{', text):
            return name
    return None


def main():
    with open(sys.argv[1], encoding='utf-8', errors='replace') as f:
        text = f.read()
    sys.stdout.write(filter_text(text))


if __name__ == '__main__':
    main()
