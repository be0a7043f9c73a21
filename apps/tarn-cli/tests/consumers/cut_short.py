#!/usr/bin/env python3
"""A run that a work bound stops is never reported as complete, even when the
findings list is full: `tarn estimate` ends with status 1 and the text
report, the HTML report (Python's HTML parser) and the workbook (openpyxl)
each show the bound's error with the line where counting stopped; `tarn
batch` ends with status 1 too.

Usage: cut_short.py <tarn>"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from html.parser import HTMLParser

import openpyxl

STRAYS = 1100  # lexer warnings, more than the findings list holds


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


# (file name, program, the bound's code, the line where counting stopped)
def programs():
    strays = "{\n" * STRAYS
    record = strays + "#1=0\nWHILE[#1LT80000]DO1\nG2 I-100000. F5000.\n#1=#1+1\nEND1\nM30\n"
    nested = (strays + "#1=0\nWHILE[#1LT1000]DO1\n#2=0\nWHILE[#2LT1000]DO2\n#3=0\nWHILE[#3LT1000]DO3\n"
              "#3=#3+1\nEND3\n#2=#2+1\nEND2\n#1=#1+1\nEND1\nM30\n")
    return [
        ("record.nc", record, "interp.record-budget", STRAYS + 3),
        ("nested.nc", nested, "macro.execution-limit", None),
    ]


class DiagnosticItems(HTMLParser):
    """The texts of the list items of the report's diagnostics list."""

    def __init__(self):
        super().__init__()
        self.depth = 0
        self.items = []
        self.current = None

    def handle_starttag(self, tag, attrs):
        if tag == "ul" and ("class", "diags") in attrs:
            self.depth = 1
        elif self.depth and tag == "li":
            self.current = []

    def handle_endtag(self, tag):
        if self.depth and tag == "li" and self.current is not None:
            self.items.append("".join(self.current))
            self.current = None
        elif self.depth and tag == "ul":
            self.depth = 0

    def handle_data(self, data):
        if self.current is not None:
            self.current.append(data)


def check_estimate(tarn, work, name, code, line):
    path = os.path.join(work, name)
    html = path + ".html"
    xlsx = path + ".xlsx"
    done = subprocess.run([tarn, "estimate", path, "--html", html, "--xlsx", xlsx], capture_output=True,
                          text=True, timeout=600)
    if done.returncode != 1:
        fail("%s: status %d, not 1\n%s" % (name, done.returncode, done.stdout[-3000:]))
    text = [l for l in done.stdout.splitlines() if "[" + code + "]" in l]
    found = re.search(r"L(\d+) error \[" + re.escape(code) + r"\]", text[0]) if len(text) == 1 else None
    if found is None:
        fail("%s: text report lines %r" % (name, text))
    stopped_at = int(found.group(1))
    if line is not None and stopped_at != line:
        fail("%s: text report line %r, not at line %d" % (name, text[0], line))
    if "0 錯誤" in done.stdout:
        fail("%s: the text report still counts no error" % name)

    parser = DiagnosticItems()
    with open(html, encoding="utf-8") as f:
        parser.feed(f.read())
    items = [i for i in parser.items if code in i]
    if len(items) != 1 or "L%d error [%s]" % (stopped_at, code) not in items[0]:
        fail("%s: HTML diagnostics %r" % (name, items))

    book = openpyxl.load_workbook(xlsx)
    rows = []
    for sheet in book.worksheets:
        for row in sheet.iter_rows(values_only=True):
            if any(isinstance(v, str) and code in v for v in row):
                rows.append(row)
    if len(rows) != 1:
        fail("%s: workbook rows %r" % (name, rows))
    shown = "L%d error [%s]" % (stopped_at, code)
    if not any(isinstance(v, str) and shown in v for v in rows[0]):
        fail("%s: workbook row %r does not show %s" % (name, rows[0], shown))


def main():
    if len(sys.argv) != 2:
        fail(__doc__)
    tarn = sys.argv[1]
    work = tempfile.mkdtemp(prefix="tarn-cut-short-")
    try:
        for name, text, code, line in programs():
            with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                f.write(text)
            check_estimate(tarn, work, name, code, line)
        done = subprocess.run([tarn, "batch", os.path.join(work, "record.nc")], capture_output=True, text=True,
                              timeout=600)
        if done.returncode != 1:
            fail("batch: status %d, not 1\n%s" % (done.returncode, done.stdout))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
