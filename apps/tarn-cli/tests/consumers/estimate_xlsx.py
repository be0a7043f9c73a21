#!/usr/bin/python3
"""The workbook of real estimates, read back with openpyxl and compared with
the plain-text report of the same run.

    estimate_xlsx.py <tarn> <program.nc>

One program, then the same program as two operations: the summary's cycle
time, time classes and shares agree with the text report, the cover text is
there, and the several-operation run has its per-operation sheet and one
sheet per operation. Counts (lines, blocks, segments, samples, tool changes)
are whole numbers in the style "0", seconds keep "0.0", and LibreOffice shows
the counts as whole numbers too (24, not 24.0).
"""

import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)


def column(ws, label):
    """The row (as a list of values) whose first cell is `label`."""
    for row in ws.iter_rows(values_only=True):
        if row and row[0] == label:
            return list(row)
    return None


def check_summary(wb, text, where):
    ws = wb[wb.sheetnames[0]]
    if wb.sheetnames[0] != "摘要":
        fail("%s: first sheet %r" % (where, wb.sheetnames[0]))
    company = column(ws, "公司")
    if company is None or company[1] != "Acme & <Co>":
        fail("%s: company row %r" % (where, company))
    total = column(ws, "預估總工時")
    match = re.search(r"^預估總工時 +(.+)$", text, re.M)
    # What the run left out follows the time on the text line, and stands in
    # its own cell beside the seconds in the workbook.
    time, _, note = match.group(1).strip().partition(" —— ") if match else ("", "", "")
    if total is None or match is None or total[1] != time or (total[3] or "") != note:
        fail("%s: cycle time %r against %r" % (where, total, match and match.group(1)))
    elif not isinstance(total[2], (int, float)) or total[2] <= 0:
        fail("%s: cycle time seconds %r" % (where, total[2]))
    shares = 0.0
    for label in ("切削", "快速移動", "停等"):
        row = column(ws, label)
        line = re.search(r"^  %s +(.+?) +([0-9.]+)%%$" % label, text, re.M)
        if row is None or line is None:
            fail("%s: no %s row (%r, %r)" % (where, label, row, line))
            continue
        if row[2] != line.group(1) or "%.1f" % (row[3] * 100) != line.group(2):
            fail("%s: %s row %r against text %r" % (where, label, row, line.groups()))
        shares += row[3]
    if abs(shares - 1.0) > 3e-6:  # shares are stored with six decimals
        fail("%s: shares add up to %r" % (where, shares))
    cell = None
    for row in ws.iter_rows():
        if row[0].value == "預估總工時":
            cell = row[2]
    if cell is None or cell.number_format != "0.0":
        fail("%s: seconds cell format %r" % (where, cell and cell.number_format))
    for row in ws.iter_rows():
        if row[0].value in COUNT_LABELS:
            count = row[1]
            if not isinstance(count.value, int) or count.number_format != "0":
                fail("%s: %s cell %r in format %r" % (where, row[0].value, count.value, count.number_format))


# The summary rows that hold counts, and the count columns of the
# per-operation sheet (source lines, tool changes, motion segments).
COUNT_LABELS = ("檔案行數", "執行程式段", "運動段", "軌跡取樣", "換刀次數")
OPERATION_COUNT_COLUMNS = (1, 8, 9)


def check_operation_counts(ws, where):
    for row in ws.iter_rows(min_row=2):
        for index in OPERATION_COUNT_COLUMNS:
            cell = row[index]
            if cell.value is None:
                continue
            if not isinstance(cell.value, int) or cell.number_format != "0":
                fail("%s: %s is %r in format %r" % (where, cell.coordinate, cell.value, cell.number_format))


def check_libreoffice_counts(workbook, work, where):
    """The summary sheet as LibreOffice shows it: counts without a decimal."""
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice is None:
        fail("LibreOffice is not installed")
        return
    out_dir = os.path.join(work, "lo-" + where.replace(" ", "-"))
    run = subprocess.run([soffice, "-env:UserInstallation=file://" + os.path.join(work, "lo-profile"), "--headless",
                          "--norestore", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,"
                          "true,false,false,1", "--outdir", out_dir, workbook],
                         capture_output=True, text=True, timeout=300)
    made = [os.path.join(out_dir, n) for n in os.listdir(out_dir)] if os.path.isdir(out_dir) else []
    if run.returncode != 0 or len(made) != 1:
        fail("%s: LibreOffice conversion: %s %s %r" % (where, run.stdout, run.stderr, made))
        return
    with open(made[0], encoding="utf-8-sig") as f:
        rows = list(csv.reader(f))
    seen = 0
    for row in rows:
        if row and row[0] in COUNT_LABELS:
            seen += 1
            if not re.fullmatch(r"[0-9]+", row[1]):
                fail("%s: LibreOffice shows %s as %r" % (where, row[0], row[1]))
    if seen < len(COUNT_LABELS) - 1:
        fail("%s: LibreOffice CSV has %d count rows: %r" % (where, seen, rows))


def sheet_rows(wb, name):
    return [row for row in wb[name].iter_rows(values_only=True)] if name in wb.sheetnames else []


def check_repeats_and_limit_counts(openpyxl, tarn, work):
    """A finding met twice lists both lines in the workbook as in the text;
    a cutting move counts in the limits row it adds time to."""
    zf = os.path.join(work, "zf.nc")
    with open(zf, "w") as f:
        f.write("G21 G90 G94\nS600 M3\nG81 X10. Z-20. R2. F0.\nG80\nG81 X20. Z-20. R2.\nG80\nM30\n")
    book = os.path.join(work, "zf.xlsx")
    run = subprocess.run([tarn, "estimate", zf, "--xlsx", book], capture_output=True, text=True, timeout=120)
    lines = [l for l in sheet_rows(openpyxl.load_workbook(book), "診斷") if l and "interp.zero-feed" in str(l[0])]
    if len(lines) != 1 or not lines[0][0].endswith("（2 處：L3 L5）"):
        fail("repeated finding in the workbook: %r" % lines)
    if not re.search(r"interp\.zero-feed\].*（2 處：L3 L5）$", run.stdout, re.M):
        fail("repeated finding in the text: %s" % run.stdout)

    plunge = os.path.join(work, "plunge.nc")
    with open(plunge, "w") as f:
        f.write("G21 G90 G94\nG0 X10. Y10. Z2.\nG1 Z-20. F100.\nG0 Z50.\nM30\n")
    book = os.path.join(work, "plunge.xlsx")
    run = subprocess.run([tarn, "estimate", plunge, "--xlsx", book], capture_output=True, text=True, timeout=120)
    rows = [r for r in sheet_rows(openpyxl.load_workbook(book), "時間受什麼限制") if r and r[0] == "程式指令進給"]
    if len(rows) != 1 or rows[0][2] != 1 or not 0.99 < rows[0][1] <= 1.0:
        fail("programmed-feed row in the workbook: %r" % rows)
    if "  程式指令進給      99.9%    1 運動段\n" not in run.stdout:
        fail("programmed-feed row in the text: %s" % run.stdout)


def main():
    tarn, program = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    try:
        import openpyxl
    except ImportError:
        print("python3-openpyxl is not installed")
        sys.exit(1)
    work = tempfile.mkdtemp(prefix="tarn-estimate-xlsx-")
    try:
        check_repeats_and_limit_counts(openpyxl, tarn, work)

        one = os.path.join(work, "one.xlsx")
        run = subprocess.run([tarn, "estimate", program, "--xlsx", one, "--company", "Acme & <Co>"],
                             capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            fail("one program: status %d, %s" % (run.returncode, run.stderr))
        else:
            wb = openpyxl.load_workbook(one)
            check_summary(wb, run.stdout, "one program")
            check_libreoffice_counts(one, work, "one program")
            if "逐道工序" in wb.sheetnames:
                fail("one program has a per-operation sheet")

        a = os.path.join(work, "op10.nc")
        b = os.path.join(work, "op20.nc")
        shutil.copyfile(program, a)
        shutil.copyfile(program, b)
        two = os.path.join(work, "two.xlsx")
        run = subprocess.run([tarn, "estimate", "op10.nc", "op20.nc", "--xlsx", two, "--company", "Acme & <Co>"],
                             capture_output=True, text=True, timeout=120, cwd=work)
        if run.returncode != 0:
            fail("two operations: status %d, %s" % (run.returncode, run.stderr))
        else:
            wb = openpyxl.load_workbook(two)
            names = wb.sheetnames
            if "逐道工序" not in names:
                fail("two operations: no per-operation sheet in %r" % names)
            else:
                ws = wb["逐道工序"]
                check_operation_counts(ws, "two operations")
                files = [r[0] for r in ws.iter_rows(min_row=2, values_only=True)][:2]
                if [os.path.basename(f or "") for f in files] != ["op10.nc", "op20.nc"]:
                    fail("two operations: per-operation rows %r" % files)
            op_sheets = [n for n in names if "op10.nc" in n or "op20.nc" in n]
            if len(op_sheets) != 2:
                fail("two operations: operation sheets %r" % names)
            for n in op_sheets:
                if wb[n].freeze_panes != "A2":
                    fail("two operations: %s not frozen" % n)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for line in failures:
        print(line)
    if failures:
        sys.exit(1)
    print("estimate workbooks read as expected")


if __name__ == "__main__":
    main()
