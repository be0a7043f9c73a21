#!/usr/bin/env python3
"""Reads HTML reports with Python's html.parser: every element that is opened
is closed in order (void elements and self-closed SVG elements aside), and
every id, SVG ones included, is used once.

usage: check_markup.py <report.html>...
"""
import sys
from html.parser import HTMLParser

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}


class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.ids = {}
        self.problems = []

    def _id(self, attrs):
        for name, value in attrs:
            if name == "id":
                where = self.getpos()
                if value in self.ids:
                    self.problems.append(f"line {where[0]}: id {value!r} used again (first on line {self.ids[value]})")
                else:
                    self.ids[value] = where[0]

    def handle_starttag(self, tag, attrs):
        self._id(attrs)
        if tag not in VOID:
            self.stack.append((tag, self.getpos()[0]))

    def handle_startendtag(self, tag, attrs):
        self._id(attrs)

    def handle_endtag(self, tag):
        if tag in VOID:
            self.problems.append(f"line {self.getpos()[0]}: end tag of void element {tag}")
            return
        if not self.stack or self.stack[-1][0] != tag:
            opened = self.stack[-1] if self.stack else ("nothing", 0)
            self.problems.append(f"line {self.getpos()[0]}: </{tag}> closes {opened[0]} opened on line {opened[1]}")
            return
        self.stack.pop()


def check(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        return [f"not UTF-8: {e}"]
    checker = Checker()
    checker.feed(text)
    checker.close()
    problems = checker.problems
    problems += [f"<{tag}> opened on line {line} is never closed" for tag, line in checker.stack]
    if not text.startswith("<!doctype html>\n"):
        problems.append("does not start with the doctype")
    return problems


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    failed = False
    for path in sys.argv[1:]:
        for p in check(path):
            print(f"{path}: {p}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
