#!/usr/bin/env python3
"""House rules on the shape of the sources (docs/DEVELOPING.md), run by tests/check_layers.cmake:

  5. no source file of the library or the tool passes MAX_FILE_LINES lines;
  6. no function there passes MAX_FUNCTION_LINES lines, from the first line of its head
     (template line included) to its closing brace;
  7. private and protected fields are named m_name (or _name, the specified fields).

A simple scanner, not a parser: comments, strings and preprocessor lines are blanked, then braces
are matched; a brace opens a function body when the text before it (back to the last ';', '{'
or '}') holds a parameter list and the brace stands in a namespace or a class. Prints one line per
problem and exits 1 when there is any.

usage: check_source_rules.py SOURCE_DIR
"""
import os
import re
import sys

MAX_FILE_LINES = 600
MAX_FUNCTION_LINES = 80
SCANNED = ("OrvoUtilities", "tools")

# Files and functions over the length that another change is taking apart; each leaves its list
# when that change is in (file name, or file name: function names).
FILE_LENGTH_ALLOWED = ()
FUNCTION_LENGTH_ALLOWED = {}

# Fields whose names the published layout fixes (file name: field names): the operator's
# protected fields, which derived operators use by these names.
SPECIFIED_FIELDS = {
    "OrvoOperator.h": ("interrupt", "flag", "time", "startClock", "startTotal", "startLost",
                       "level"),
}

RAW_STRING = re.compile(r'R"([^()\\ ]{0,16})\((.*?)\)\1"', re.S)
TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def blank(match):
    """The match with every character but a line end turned into a space."""
    return re.sub(r"[^\n]", " ", match.group(0))


def code_only(text):
    """The text with comments, string and character literals and preprocessor lines blanked,
    line numbers kept."""
    text = RAW_STRING.sub(blank, text)
    text = TOKENS.sub(lambda m: blank(m) if not m.group(0).startswith('"') else
                      '""' + blank(m)[2:], text)
    lines = text.split("\n")
    continued = False
    for i, line in enumerate(lines):
        if continued or line.lstrip().startswith("#"):
            continued = line.rstrip().endswith("\\")
            lines[i] = ""
    return "\n".join(lines)


CLASS_HEAD = re.compile(r"\b(class|struct|union)\b[^()]*$")
ENUM_HEAD = re.compile(r"\benum\b")
NAMESPACE_HEAD = re.compile(r'\bnamespace\b|\bextern\s*""\s*$')
QUALIFIERS = re.compile(r"^(const|noexcept(\s*\([^)]*\))?|override|final|mutable|volatile|&&?|"
                        r"->.*|requires.*|try|\s)*$")
ATTRIBUTES = re.compile(r"__attribute__\s*\(\(.*?\)\)|alignas\s*\([^)]*\)|\[\[[^]]*\]\]|"
                        r"__declspec\s*\([^)]*\)")
ACCESS = re.compile(r"\b(public|private|protected)\s*:(?!:)")
FIELD_OK = re.compile(r"^(m_[A-Za-z0-9_]+|_[A-Za-z][A-Za-z0-9_]*)$")


def split_top(text):
    """The declarators of a declaration: text cut at the commas outside <...> and (...)."""
    parts, depth, start = [], 0, 0
    for k, ch in enumerate(text):
        if ch in "<(":
            depth += 1
        elif ch in ">)":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(text[start:k])
            start = k + 1
    parts.append(text[start:])
    return parts


class Scanner:
    def __init__(self, rel, text):
        self.rel = rel
        self.code = code_only(text)
        self.problems = []

    def line_of(self, pos):
        return self.code.count("\n", 0, pos) + 1

    def run(self):
        # Each open block: its kind ('namespace', 'class' or 'other') and, for a class, the
        # access of its members so far ('private' in a class, 'public' in a struct).
        stack = [["namespace", None]]
        head_start = 0
        code = self.code
        i = 0
        while i < len(code):
            c = code[i]
            if c not in "{};":
                i += 1
                continue
            head = code[head_start:i]
            block = stack[-1]
            if block[0] == "class":
                for m in ACCESS.finditer(head):
                    block[1] = m.group(1)
            if c == ";":
                if block[0] == "class":
                    self.field(head, block[1], head_start)
            elif c == "{" and block[0] in ("namespace", "class"):
                opened = self.classify(head)
                if opened == "initializer":
                    i = self.matching(i) + 1  # the head goes on after the member's braces
                    continue
                if opened in ("function", "other"):
                    end = self.matching(i)
                    if opened == "function":
                        self.function(head, self.after_access(head, head_start), end)
                    i = end + 1
                    head_start = i
                    continue
                stack.append([opened, "private" if opened == "class" and
                              re.search(r"\bclass\b", head) else "public"])
            elif c == "{":
                stack.append(["other", None])
            elif len(stack) > 1:
                stack.pop()
            head_start = i + 1
            i += 1

    def classify(self, head):
        """'namespace', 'class', 'function' or 'other' (an initializer, an enum) for the block
        that the text before its brace opens."""
        text = " ".join(ATTRIBUTES.sub(" ", head).split())
        text = ACCESS.split(text)[-1].strip()
        if NAMESPACE_HEAD.search(text):
            return "namespace"
        if ENUM_HEAD.search(text):
            return "other"
        if CLASS_HEAD.search(text) and "=" not in text:
            return "class"
        p = text.find("(")
        if p >= 0 and text[:p].rstrip().endswith("operator") and text[p:].startswith("()"):
            p = text.find("(", p + 2)
        if p < 0:
            return "other"
        depth = 0
        for k in range(p, len(text)):
            if text[k] == "(":
                depth += 1
            elif text[k] == ")":
                depth -= 1
                if depth == 0:
                    break
        rest = text[k + 1:].strip()
        if rest.startswith(":") and not rest.startswith("::"):
            # A constructor: a brace right after a member's name initialises that member.
            if re.search(r"[A-Za-z0-9_>]$", rest):
                return "initializer"
            rest = ""
        if not QUALIFIERS.match(rest):
            return "other"
        names = re.findall(r"[A-Za-z_~][A-Za-z0-9_:~]*", text[:p])
        self.name = names[-1] if names else "?"
        return "function"

    def after_access(self, head, head_start):
        last = None
        for m in ACCESS.finditer(head):
            last = m
        offset = last.end() if last else 0
        rest = head[offset:]
        return head_start + offset + len(rest) - len(rest.lstrip())

    def matching(self, pos):
        depth = 0
        code = self.code
        for j in range(pos, len(code)):
            if code[j] == "{":
                depth += 1
            elif code[j] == "}":
                depth -= 1
                if depth == 0:
                    return j
        return len(code) - 1

    def function(self, head, start, end):
        first = self.line_of(start)
        length = self.line_of(end) - first + 1
        if length <= MAX_FUNCTION_LINES:
            return
        name = self.name
        if name in FUNCTION_LENGTH_ALLOWED.get(os.path.basename(self.rel), ()):
            return
        self.problems.append(f"{self.rel}:{first}: function {name} has {length} lines "
                             f"(at most {MAX_FUNCTION_LINES})")

    def field(self, head, access, head_start):
        text = " ".join(ATTRIBUTES.sub(" ", head).split())
        text = ACCESS.split(text)[-1].strip()
        if access == "public" or not text or "(" in text:
            return
        if re.match(r"(using|typedef|friend|static|enum|class|struct|template|union)\b", text):
            return
        text = re.sub(r"\s*(=.*|\{.*)$", "", text)  # initializers
        for declarator in split_top(text):
            declarator = re.sub(r"\[.*?\]|:\s*\d+\s*$", "", declarator).strip()
            names = re.findall(r"[A-Za-z_][A-Za-z0-9_]*", declarator)
            if not names:
                continue
            name = names[-1]
            if name in SPECIFIED_FIELDS.get(os.path.basename(self.rel), ()):
                continue
            if not FIELD_OK.match(name):
                line = self.line_of(head_start + len(head) - len(head.lstrip()))
                self.problems.append(f"{self.rel}:{line}: private field {name} is not m_{name}")


def main():
    root = sys.argv[1]
    problems = []
    count = 0
    for top in SCANNED:
        for folder, _, files in sorted(os.walk(os.path.join(root, top))):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                count += 1
                lines = text.count("\n")
                if lines > MAX_FILE_LINES and name not in FILE_LENGTH_ALLOWED:
                    problems.append(f"{rel}: {lines} lines (at most {MAX_FILE_LINES}: split it "
                                    f"by what each part does)")
                scanner = Scanner(rel, text)
                scanner.run()
                problems += scanner.problems
    for p in problems:
        print(p)
    if not problems:
        print(f"file and function lengths and field names hold ({count} files)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
