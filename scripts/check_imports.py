#!/usr/bin/env python3
"""Checks that every page script imports only the folders below its own.

The folders of web/ and what each may import besides itself: lib/ nothing,
engine/ lib/, source/ and view3d/ lib/, forms/ and machine/ lib/ and engine/,
estimate/ lib/, engine/ and the folders of the other pages (source/,
view3d/, machine/); the page texts (pages/) nothing. Nothing outside
estimate/ imports estimate/. Static imports, `export ... from` and `import()`
are checked; an `import()` of a computed name cannot be, and is refused.

Usage: check_imports.py <web dir>. Prints one line per wrong import and exits
with status 1 when there is any.
"""

import pathlib
import re
import sys

MAY_IMPORT = {
    "lib": set(),
    "engine": {"lib"},
    "source": {"lib"},
    "view3d": {"lib"},
    "forms": {"lib", "engine"},  # the contact form asks the desktop bridge
    "machine": {"lib", "engine"},
    "estimate": {"lib", "engine", "source", "view3d", "machine"},
    "pages": set(),
}

# After these a slash starts a regular expression, not a division.
REGEX_AFTER_WORDS = {"return", "typeof", "case", "do", "else", "in", "of", "new", "delete", "void", "throw",
                     "yield", "await", "instanceof"}
REGEX_AFTER_PUNCT = set("(,=:[!&|?{};+-*%<>~^")
WORD = re.compile(r"[A-Za-z_$][\w$]*")


def tokens(text):
    """The script's tokens as (kind, value, line): kind is "word", "string"
    (value without quotes), "punct", or "other" (numbers, templates, regular
    expressions). Comments are skipped."""
    out = []
    i = 0
    n = len(text)
    line = 1
    braces = []  # per open "${": the depth of "{" inside it

    def last_allows_regex():
        if not out:
            return True
        kind, value, _ = out[-1]
        if kind == "punct":
            return value in REGEX_AFTER_PUNCT
        return kind == "word" and value in REGEX_AFTER_WORDS

    def template(i, line):
        # From just after "`" or "}" that closes a substitution; ends after
        # the closing "`" or the "${" of a substitution.
        while i < n:
            c = text[i]
            if c == "\\":
                i += 2
                continue
            if c == "\n":
                line += 1
            if c == "`":
                return i + 1, line, False
            if c == "$" and i + 1 < n and text[i + 1] == "{":
                return i + 2, line, True
            i += 1
        return i, line, False

    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c in " \t\r\f\v\ufeff":
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += text.count("\n", i, j)
            i = j
        elif c in "'\"":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(("string", text[i + 1:j], line))
            i = j + 1
        elif c == "`":
            i, line, opened = template(i + 1, line)
            out.append(("other", "`", line))
            if opened:
                braces.append(0)
        elif c == "/" and last_allows_regex():
            j = i + 1
            in_class = False
            while j < n and text[j] != "\n":
                if text[j] == "\\":
                    j += 2
                    continue
                if text[j] == "[":
                    in_class = True
                elif text[j] == "]":
                    in_class = False
                elif text[j] == "/" and not in_class:
                    break
                j += 1
            j += 1
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            out.append(("other", "regex", line))
            i = j
        elif WORD.match(text, i):
            m = WORD.match(text, i)
            out.append(("word", m.group(0), line))
            i = m.end()
        elif c.isdigit():
            m = re.compile(r"[\w.]+").match(text, i)
            out.append(("other", m.group(0), line))
            i = m.end()
        elif c == "{" and braces:
            braces[-1] += 1
            out.append(("punct", c, line))
            i += 1
        elif c == "}" and braces:
            if braces[-1] == 0:
                braces.pop()
                i, line, opened = template(i + 1, line)
                out.append(("other", "`", line))
                if opened:
                    braces.append(0)
            else:
                braces[-1] -= 1
                out.append(("punct", c, line))
                i += 1
        else:
            out.append(("punct", c, line))
            i += 1
    return out


def imports(text):
    """The module names the script imports, as (line, name, how); name is
    None for an import() of a computed name."""
    toks = tokens(text)
    found = []

    def at(k):
        return toks[k] if k < len(toks) else ("end", None, 0)

    def after_from(k):
        # The string after the next "from" that ends the clause at k.
        while k < len(toks):
            kind, value, line = toks[k]
            if kind == "word" and value == "from" and at(k + 1)[0] == "string":
                return at(k + 1)
            if kind == "punct" and value == ";":
                return None
            if kind == "word" and value in ("import", "export", "const", "let", "var", "function", "class"):
                return None
            k += 1
        return None

    for k, (kind, value, line) in enumerate(toks):
        if kind != "word" or value not in ("import", "export"):
            continue
        if k > 0 and toks[k - 1][:2] == ("punct", "."):
            continue  # a property of that name
        nxt = at(k + 1)
        if value == "import":
            if nxt[:2] == ("punct", "."):
                continue  # import.meta
            if nxt[:2] == ("punct", "("):
                arg, close = at(k + 2), at(k + 3)
                if arg[0] == "string" and close[0] == "punct" and close[1] in ("),"):
                    found.append((line, arg[1], "import()"))
                else:
                    found.append((line, None, "import()"))
                continue
            if nxt[0] == "string":
                found.append((line, nxt[1], "import"))
                continue
            source = after_from(k + 1)
            if source:
                found.append((source[2], source[1], "import"))
        else:
            if nxt[:2] in (("punct", "*"), ("punct", "{")):
                source = after_from(k + 1)
                if source:
                    found.append((source[2], source[1], "export from"))
    return found


def folder_of(path, web):
    try:
        parts = path.relative_to(web).parts
    except ValueError:
        return None
    return parts[0] if len(parts) > 1 else None


def check(web):
    web = web.resolve()
    problems = []
    for path in sorted(web.rglob("*")):
        if path.suffix not in (".js", ".mjs") or not path.is_file():
            continue
        relative = path.relative_to(web)
        if "vendor" in relative.parts or "node_modules" in relative.parts:
            continue
        own = folder_of(path, web)
        text = path.read_text(encoding="utf-8", errors="replace")
        for line, name, how in imports(text):
            where = f"web/{relative.as_posix()}:{line}"
            if own not in MAY_IMPORT:
                problems.append(f"{where}: {own or 'web'}/ is no folder of the import rule")
                continue
            if name is None:
                problems.append(f"{where}: {how} of a computed name cannot be checked")
                continue
            if not name.startswith("./") and not name.startswith("../"):
                continue  # not a module of web/
            resolved = (path.parent / name).resolve()
            target = folder_of(resolved, web)
            if target == own:
                continue
            if target is None:
                problems.append(f'{where}: {how} "{name}" reaches out of the folders of web/')
            elif target == "estimate":
                problems.append(f'{where}: {how} "{name}": nothing outside estimate/ imports estimate/')
            elif target not in MAY_IMPORT[own]:
                allowed = " ".join(f"{f}/" for f in sorted(MAY_IMPORT[own])) or "nothing"
                problems.append(f'{where}: {how} "{name}": {own}/ imports {allowed}, not {target}/')
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-2])
        return 2
    problems = check(pathlib.Path(sys.argv[1]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
