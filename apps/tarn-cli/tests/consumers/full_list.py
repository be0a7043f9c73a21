#!/usr/bin/env python3
"""Errors behind a findings list filled with warnings are never lost: `tarn
estimate` ends with status 1, and its text report, HTML report (Python's
HTML parser) and workbook (openpyxl) count every finding in the heading and
list each error; `tarn batch --csv` counts them in its columns and note.
Programs whose lines end in carriage returns alone read as their line-feed
copies on both commands.

Usage: full_list.py <tarn>"""

import csv
import os
import shutil
import subprocess
import sys
import tempfile
from html.parser import HTMLParser

import openpyxl

STRAYS = "G4 P1 {\n" * 1100  # 1,100 lexer warnings: more than the list holds


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


# (file name, program, heading, the error lines each report lists)
PROGRAMS = [
    ("d.nc", STRAYS + "G1 X10. F100\nM98 P4711\nG1 X\nG1 X20.\nM30\n", "診斷（2 錯誤、1101 警告）",
     ["L1102 error [macro.subprogram-not-found]", "L1103 error [parse.address-without-value]"]),
    ("g66.nc", STRAYS + "G66 P100\n" * 6 + "M30\nO100\nM99\n", "診斷（1 錯誤、1100 警告）",
     ["L1106 error [macro.modal-call-nesting]"]),
]


class Report(HTMLParser):
    """The diagnostics heading and the texts of the diagnostics list's items."""

    def __init__(self):
        super().__init__()
        self.in_list = False
        self.in_heading = False
        self.headings = []
        self.items = []
        self.current = None

    def handle_starttag(self, tag, attrs):
        if tag == "h2":
            self.in_heading = True
            self.headings.append("")
        elif tag == "ul" and ("class", "diags") in attrs:
            self.in_list = True
        elif self.in_list and tag == "li":
            self.current = []

    def handle_endtag(self, tag):
        if tag == "h2":
            self.in_heading = False
        elif self.in_list and tag == "li" and self.current is not None:
            self.items.append("".join(self.current))
            self.current = None
        elif tag == "ul":
            self.in_list = False

    def handle_data(self, data):
        if self.in_heading:
            self.headings[-1] += data
        if self.current is not None:
            self.current.append(data)


def run(args, cwd):
    return subprocess.run(args, capture_output=True, text=True, timeout=600, cwd=cwd)


def check_estimate(tarn, work, name, heading, errors):
    done = run([tarn, "estimate", name, "--html", name + ".html", "--xlsx", name + ".xlsx"], work)
    if done.returncode != 1:
        fail("%s: status %d, not 1\n%s" % (name, done.returncode, done.stdout[-3000:]))
    lines = done.stdout.splitlines()
    if heading not in lines:
        fail("%s: no heading %r in the text report" % (name, heading))
    for error in errors:
        if not any(error in l for l in lines):
            fail("%s: the text report does not list %r" % (name, error))
    if not any("未保留" in l for l in lines) or any("是完整的" in l for l in lines):
        fail("%s: the more-line %r" % (name, [l for l in lines if "另有" in l]))

    report = Report()
    with open(os.path.join(work, name + ".html"), encoding="utf-8") as f:
        report.feed(f.read())
    if heading not in report.headings:
        fail("%s: HTML headings %r" % (name, report.headings))
    for error in errors:
        if sum(error in i for i in report.items) != 1:
            fail("%s: HTML does not list %r once" % (name, error))

    book = openpyxl.load_workbook(os.path.join(work, name + ".xlsx"))
    texts = [v for sheet in book.worksheets for row in sheet.iter_rows(values_only=True) for v in row
             if isinstance(v, str)]
    for error in errors:
        if sum(error in t for t in texts) != 1:
            fail("%s: the workbook does not list %r once" % (name, error))
    if not any("未保留" in t for t in texts):
        fail("%s: the workbook does not say that findings were not kept" % name)


def csv_rows(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return {row["程式"]: row for row in csv.DictReader(f)}


def main():
    if len(sys.argv) != 2:
        fail(__doc__)
    tarn = sys.argv[1]
    work = tempfile.mkdtemp(prefix="tarn-full-list-")
    try:
        for name, text, heading, errors in PROGRAMS:
            with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                f.write(text)
            check_estimate(tarn, work, name, heading, errors)
        done = run([tarn, "batch", "d.nc", "g66.nc", "--csv", "b.csv"], work)
        rows = csv_rows(os.path.join(work, "b.csv"))
        # d.nc calls a program that is not there: what that leaves out follows
        # the error count.
        for name, errors, warnings, note in (("d.nc", "2", "1101", "；1 處加工沒有計入"),
                                             ("g66.nc", "1", "1100", "")):
            row = rows.get(name)
            if row is None or row["錯誤"] != errors or row["警告"] != warnings or \
                    row["備註"] != "%s 個錯誤，工時不可信%s" % (errors, note):
                fail("batch: row %r\n%s" % (row, done.stdout))

        # Carriage returns alone as line ends: the same answers as line feeds.
        lines = ["G90 G21 G17", "G0 X0 Y0 Z5", "G1 X50. F100", "G1 Y50.", "G1 X0.", "M30"]
        for name, end in (("cr.nc", "\r"), ("lf.nc", "\n")):
            with open(os.path.join(work, name), "w", encoding="utf-8", newline="") as f:
                f.write(end.join(lines) + end)
        reports = {}
        for name in ("cr.nc", "lf.nc"):
            done = run([tarn, "estimate", name], work)
            reports[name] = done.stdout.replace(name, "x.nc")
            if done.returncode != 0 or "1 分 32 秒" not in done.stdout:
                fail("%s: status %d\n%s" % (name, done.returncode, done.stdout))
        if reports["cr.nc"] != reports["lf.nc"]:
            fail("cr.nc and lf.nc give different reports")
        run([tarn, "batch", "cr.nc", "lf.nc", "--csv", "cr.csv"], work)
        rows = csv_rows(os.path.join(work, "cr.csv"))
        if rows["cr.nc"]["程式段數"] != "6" or \
                {k: v for k, v in rows["cr.nc"].items() if k != "程式"} != \
                {k: v for k, v in rows["lf.nc"].items() if k != "程式"}:
            fail("batch: %r" % rows)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
