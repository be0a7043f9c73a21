#!/usr/bin/env python3
"""The batch CSV as its readers see it: python's csv module, and LibreOffice
converting it to a workbook and back; names and a machine name that a
spreadsheet would take for formulas stay text in LibreOffice and, through
its workbook, in openpyxl. Usage: batch_csv.py <tarn> [--no-office]"""

import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

HEADER = ["程式", "總秒數", "切削秒數", "快速移動秒數", "停等秒數", "換刀次數", "程式段數",
          "快速移動段數", "錯誤", "警告", "備註", "機台", "校正等級", "軟體版本"]


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def read_rows(data):
    if not data.startswith(b"\xef\xbb\xbf"):
        fail("no byte-order mark")
    return list(csv.reader(io.StringIO(data[3:].decode("utf-8"), newline="")))


def same_cells(ours, theirs):
    if len(ours) != len(theirs):
        fail("row count %d against %d" % (len(ours), len(theirs)))
    for r, (a, b) in enumerate(zip(ours, theirs)):
        if len(a) != len(b):
            fail("row %d: %d cells against %d: %r %r" % (r, len(a), len(b), a, b))
        for c, (x, y) in enumerate(zip(a, b)):
            if r > 0 and 1 <= c <= 9 and x != "":
                if abs(float(x) - float(y)) > 1e-9:
                    fail("row %d column %d: %r against %r" % (r, c + 1, x, y))
            elif x != y:
                fail("row %d column %d: %r against %r" % (r, c + 1, x, y))


FORMULA_NAMES = ['=HYPERLINK("example.invalid","x").nc', "+1.nc", "-2.nc", "@SUM(1).nc"]


def formulas(tarn, work, common):
    """Program names and a machine name that start like formulas, named
    relative to the folder so that the CSV field starts with them."""
    folder = os.path.join(work, "formulas")
    os.mkdir(folder)
    for name in FORMULA_NAMES:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"G0 X1\nM30\n")
    # A machine file (the general three-axis one) whose name reads as a formula.
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "fuzz", "seeds",
                          "machine", "3axis+general.toml")
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")
    first = next(i for i, l in enumerate(lines) if l.startswith("name = "))
    lines[first] = 'name = "=1+2"'
    machine = os.path.join(work, "formula-machine.toml")
    with open(machine, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    out_csv = os.path.join(work, "formulas.csv")
    words = [tarn, "batch"] + FORMULA_NAMES + ["--csv", out_csv, "--machine", machine]
    run = subprocess.run(words, capture_output=True, cwd=folder)
    if run.returncode != 0:
        fail("formulas: status %d: %s" % (run.returncode, run.stderr.decode("utf-8", "replace")))
    with open(out_csv, "rb") as f:
        rows = read_rows(f.read())
    if sorted(row[0] for row in rows[1:]) != sorted("'" + n for n in FORMULA_NAMES):
        fail("formula names not guarded: %r" % [row[0] for row in rows[1:]])
    if any(row[11] != "'=1+2" for row in rows[1:]):
        fail("machine name not guarded: %r" % [row[11] for row in rows[1:]])
    xlsx_dir = os.path.join(work, "formulas-xlsx")
    subprocess.run(common + ["--infilter=CSV:44,34,76,1", "--convert-to", "xlsx", "--outdir", xlsx_dir, out_csv],
                   check=True, capture_output=True, timeout=180)
    reader = subprocess.run(["/usr/bin/python3", "-c", OPENPYXL_CHECK, os.path.join(xlsx_dir, "formulas.xlsx")],
                            capture_output=True, text=True, timeout=120)
    if reader.returncode != 0:
        fail("openpyxl: " + reader.stdout + reader.stderr)


# Run with Debian's python, which has openpyxl: every cell of the workbook
# LibreOffice made from the CSV is a value, none a formula.
OPENPYXL_CHECK = """
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
cells = [c for row in book.active.iter_rows() for c in row]
bad = [c.coordinate + ' ' + repr(c.value) for c in cells if c.data_type == 'f']
if bad:
    print('formulas: ' + ', '.join(bad))
    sys.exit(1)
texts = [c.value for c in cells if isinstance(c.value, str)]
if not any('HYPERLINK' in t for t in texts):
    print('the name is missing: %r' % texts)
    sys.exit(1)
"""


def main():
    tarn = sys.argv[1]
    office = "--no-office" not in sys.argv
    work = tempfile.mkdtemp(prefix="tarn-csv-")
    try:
        progs = os.path.join(work, "progs")
        os.mkdir(progs)
        names = {
            "a,comma.nc": b"G0 X10 Y10\nG1 X50 F600\nM30\n",
            'b "quoted".nc': b"G1 X5 F300\nM99\n",
            "c\nline.nc": b"G0 X1\nM30\n",
            "d-latin1.nc": b"(caf\xe9)\nG0 X1\nM30\n",
            "e-deep.nc": b"O1\nM98 P100\nM30\nO100\nM98 P100\nM99\n",
        }
        for name, body in names.items():
            with open(os.path.join(progs, name), "wb") as f:
                f.write(body)
        # One file that cannot be read (unless the tests run with every right).
        locked = os.path.join(progs, "f-locked.nc")
        with open(locked, "wb") as f:
            f.write(b"M30\n")
        os.chmod(locked, 0)
        out_csv = os.path.join(work, "out.csv")
        run = subprocess.run([tarn, "batch", progs, "--csv", out_csv], capture_output=True)
        # e-deep.nc's endless recursion is cut short at the nesting bound: the
        # CSV is whole, and the batch ends with the failure status.
        if run.returncode != 1:
            fail("status %d: %s" % (run.returncode, run.stderr.decode("utf-8", "replace")))
        with open(out_csv, "rb") as f:
            rows = read_rows(f.read())
        if rows[0] != HEADER:
            fail("header %r" % rows[0])
        body = rows[1:]
        if len(body) != 6:
            fail("%d rows" % len(body))
        programs = [row[0] for row in body]
        expected = sorted(os.path.join(progs, n) for n in list(names) + ["f-locked.nc"])
        if programs != expected:
            fail("programs %r" % programs)
        for row in body:
            if len(row) != 14 or row[13] != "0.3.1" or row[12] != "T0 控制器族預設":
                fail("row %r" % row)
        latin = body[3]
        # A Latin-1 comment is read as any other text: the row has its time.
        if latin[1] == "" or float(latin[1]) <= 0 or latin[10].startswith("讀不到"):
            fail("latin-1 row %r" % latin)
        if "無 M02／M30，可能是子程式檔" not in body[1][10]:
            fail("no subprogram note: %r" % body[1])
        if "個錯誤，工時不可信" not in body[4][10]:
            fail("no error note on the recursive program: %r" % body[4])
        if os.geteuid() != 0 and not body[5][10].startswith("讀不到："):
            fail("locked file read: %r" % body[5])
        if float(body[0][1]) <= 0:
            fail("no time for the first program: %r" % body[0])

        if not office:
            return
        soffice = shutil.which("soffice") or shutil.which("libreoffice")
        if soffice is None:
            fail("LibreOffice is not installed")
        profile = "file://" + os.path.join(work, "lo-profile")
        common = [soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore"]
        xlsx_dir = os.path.join(work, "xlsx")
        back_dir = os.path.join(work, "back")
        subprocess.run(common + ["--infilter=CSV:44,34,76,1", "--convert-to", "xlsx", "--outdir", xlsx_dir, out_csv],
                       check=True, capture_output=True, timeout=180)
        subprocess.run(common + ["--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true",
                                 "--outdir", back_dir, os.path.join(xlsx_dir, "out.xlsx")],
                       check=True, capture_output=True, timeout=180)
        with open(os.path.join(back_dir, "out.csv"), "rb") as f:
            data = f.read()
        if data.startswith(b"\xef\xbb\xbf"):
            data = data[3:]
        theirs = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
        same_cells(rows, theirs)
        formulas(tarn, work, common)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
