#!/usr/bin/python3
"""Opens the sample workbooks with outside readers and compares what they
see with expected.json (written by xlsx-samples beside the workbooks).

    check_xlsx.py zip|openpyxl|libreoffice <folder>

zip:         unzip -t, python's zipfile (testzip, stored entries in order) and
             xml.dom.minidom on every part;
openpyxl:    sheet names, every cell's value, number format and font, frozen
             pane and column widths, and no cell that should not be there;
libreoffice: headless conversion of every sheet to CSV, checked against the
             expected values as the cells' formats show them.
A missing tool fails the test: setup installs all of them.
"""

import csv
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from xml.dom import minidom

ENTRY_ORDER = ["[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
               "xl/styles.xml"]

failures = []


def fail(where, message):
    failures.append("%s: %s" % (where, message))


def load(folder):
    with open(os.path.join(folder, "expected.json"), encoding="utf-8") as f:
        return json.load(f)


def split_ref(ref):
    m = re.fullmatch(r"([A-Z]+)([0-9]+)", ref)
    col = 0
    for ch in m.group(1):
        col = col * 26 + (ord(ch) - 64)
    return int(m.group(2)), col  # both 1-based


def check_zip(folder, books):
    for book in books:
        path = os.path.join(folder, book["file"])
        where = book["file"]
        unzip = shutil.which("unzip")
        if unzip is None:
            fail(where, "unzip is not installed")
        else:
            run = subprocess.run([unzip, "-t", path], capture_output=True, text=True)
            if run.returncode != 0 or "No errors detected" not in run.stdout:
                fail(where, "unzip -t: %s %s" % (run.stdout, run.stderr))
        with zipfile.ZipFile(path) as z:
            bad = z.testzip()
            if bad is not None:
                fail(where, "zipfile.testzip: bad entry %s" % bad)
            names = [i.filename for i in z.infolist()]
            sheets = ["xl/worksheets/sheet%d.xml" % k for k in range(1, len(book["sheets"]) + 1)]
            if names != ENTRY_ORDER + sheets:
                fail(where, "entries %r" % names)
            for info in z.infolist():
                if info.compress_type != zipfile.ZIP_STORED or info.compress_size != info.file_size:
                    fail(where, "%s is not stored" % info.filename)
                if info.date_time != (1980, 1, 1, 0, 0, 0):
                    fail(where, "%s dated %r" % (info.filename, info.date_time))
                try:
                    minidom.parseString(z.read(info.filename))
                except Exception as e:  # any parse error is a failure
                    fail(where, "%s does not parse: %s" % (info.filename, e))


def check_openpyxl(folder, books):
    try:
        import openpyxl
    except ImportError:
        fail("openpyxl", "python3-openpyxl is not installed")
        return
    for book in books:
        wb = openpyxl.load_workbook(os.path.join(folder, book["file"]))
        names = [s["name"] for s in book["sheets"]]
        if wb.sheetnames != names:
            fail(book["file"], "sheet names %r, expected %r" % (wb.sheetnames, names))
            continue
        for sheet in book["sheets"]:
            where = "%s/%s" % (book["file"], sheet["name"])
            ws = wb[sheet["name"]]
            pane = "A2" if sheet["freeze"] else None
            if ws.freeze_panes != pane:
                fail(where, "frozen pane %r" % ws.freeze_panes)
            for i, width in enumerate(sheet["widths"]):
                letter = openpyxl.utils.get_column_letter(i + 1)
                got = ws.column_dimensions[letter].width
                if got is None or abs(got - width) > 1e-9:
                    fail(where, "column %s width %r, expected %r" % (letter, got, width))
            seen = set()
            for ref, kind, value in sheet["cells"]:
                seen.add(ref)
                cell = ws[ref]
                if kind in "NPC":
                    if not isinstance(cell.value, (int, float)) or abs(cell.value - value) > 1e-9:
                        fail(where, "%s = %r, expected %r" % (ref, cell.value, value))
                    fmt = {"N": "0.0", "P": "0.0%", "C": "0"}[kind]
                    if cell.number_format != fmt:
                        fail(where, "%s format %r" % (ref, cell.number_format))
                else:
                    if cell.value != value and not (value == "" and cell.value is None):
                        fail(where, "%s = %r, expected %r" % (ref, cell.value, value))
                    if cell.number_format != "General":
                        fail(where, "%s format %r" % (ref, cell.number_format))
                    bold = kind in "HBI"
                    if bool(cell.font.b) != bold:
                        fail(where, "%s bold %r" % (ref, cell.font.b))
                    if kind == "I" and cell.font.sz != 14:
                        fail(where, "%s title size %r" % (ref, cell.font.sz))
            for row in ws.iter_rows():
                for cell in row:
                    if cell.value is not None and cell.coordinate not in seen:
                        fail(where, "unexpected %s = %r" % (cell.coordinate, cell.value))


NUMBER = re.compile(r"-?[0-9]+\.[0-9]")
WHOLE = re.compile(r"-?[0-9]+")
PERCENT = re.compile(r"-?[0-9]+\.[0-9]%")


def csv_of_sheet(out_dir, base, sheet_name, index):
    exact = os.path.join(out_dir, "%s-%s.csv" % (base, sheet_name))
    if os.path.exists(exact):
        return exact
    # Characters a file name cannot carry may be replaced; fall back to the
    # sheet's position.
    numbered = os.path.join(out_dir, "%s-Sheet%d.csv" % (base, index + 1))
    return numbered if os.path.exists(numbered) else None


def check_libreoffice(folder, books):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice is None:
        fail("libreoffice", "LibreOffice is not installed")
        return
    work = tempfile.mkdtemp(prefix="tarn-xlsx-lo-")
    try:
        out_dir = os.path.join(work, "csv")
        profile = "file://" + os.path.join(work, "profile")
        files = [os.path.join(folder, b["file"]) for b in books]
        run = subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore",
                              "--convert-to",
                              "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
                              "--outdir", out_dir] + files, capture_output=True, text=True, timeout=400)
        if run.returncode != 0:
            fail("libreoffice", "conversion failed: %s %s" % (run.stdout, run.stderr))
            return
        for book in books:
            base = os.path.splitext(book["file"])[0]
            made = glob.glob(os.path.join(out_dir, glob.escape(base) + "-*.csv"))
            if len(made) != len(book["sheets"]):
                fail(book["file"], "%d CSV files for %d sheets: %r" % (len(made), len(book["sheets"]),
                                                                        sorted(os.path.basename(m) for m in made)))
            for index, sheet in enumerate(book["sheets"]):
                where = "%s/%s" % (book["file"], sheet["name"])
                path = csv_of_sheet(out_dir, base, sheet["name"], index)
                if path is None:
                    fail(where, "no CSV")
                    continue
                with open(path, "rb") as f:
                    data = f.read()
                if not data.strip():
                    fail(where, "empty CSV")
                    continue
                text = data.decode("utf-8")
                if text.startswith("\ufeff"):
                    text = text[1:]
                rows = list(csv.reader(text.splitlines()))
                seen = set()
                for ref, kind, value in sheet["cells"]:
                    r, c = split_ref(ref)
                    seen.add((r, c))
                    got = rows[r - 1][c - 1] if r <= len(rows) and c <= len(rows[r - 1]) else None
                    if kind == "N":
                        if got is None or not NUMBER.fullmatch(got) or abs(float(got) - value) > 0.05 + 1e-9:
                            fail(where, "%s shows %r, expected %r as 0.0" % (ref, got, value))
                    elif kind == "C":
                        if got is None or not WHOLE.fullmatch(got) or abs(float(got) - value) > 0.5:
                            fail(where, "%s shows %r, expected %r as a whole number" % (ref, got, value))
                    elif kind == "P":
                        if got is None or not PERCENT.fullmatch(got) or \
                                abs(float(got[:-1]) - value * 100) > 0.05 + 1e-9:
                            fail(where, "%s shows %r, expected %r as 0.0%%" % (ref, got, value))
                    elif (got or "") != value:
                        fail(where, "%s shows %r, expected %r" % (ref, got, value))
                for r, row in enumerate(rows, 1):
                    for c, got in enumerate(row, 1):
                        if got != "" and (r, c) not in seen:
                            fail(where, "unexpected R%dC%d = %r" % (r, c, got))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("zip", "openpyxl", "libreoffice"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    folder = sys.argv[2]
    books = load(folder)
    {"zip": check_zip, "openpyxl": check_openpyxl, "libreoffice": check_libreoffice}[sys.argv[1]](folder, books)
    for line in failures[:60]:
        print(line)
    if failures:
        print("%d problems" % len(failures))
        sys.exit(1)
    print("%s: %d workbooks read as expected" % (sys.argv[1], len(books)))


if __name__ == "__main__":
    main()
