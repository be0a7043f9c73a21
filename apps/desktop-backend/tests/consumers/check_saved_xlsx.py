#!/usr/bin/python3
"""Workbooks saved through the desktop's save_report, opened with openpyxl.

    check_saved_xlsx.py <desktop-saved-reports>

multi.xlsx carries the cover text and the per-operation sheet and lacks the
hidden limits sheet; single.xlsx has the limits sheet and no per-operation
sheet.
"""

import shutil
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)


def row(ws, label):
    for values in ws.iter_rows(values_only=True):
        if values and values[0] == label:
            return list(values)
    return None


def main():
    try:
        import openpyxl
    except ImportError:
        print("python3-openpyxl is not installed")
        sys.exit(1)
    work = tempfile.mkdtemp(prefix="tarn-saved-xlsx-")
    try:
        run = subprocess.run([sys.argv[1], work], capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            print("desktop-saved-reports: status %d, %s" % (run.returncode, run.stderr))
            sys.exit(1)
        multi = openpyxl.load_workbook(work + "/multi.xlsx")
        names = multi.sheetnames
        if names[0] != "摘要":
            fail("multi: first sheet %r" % names[0])
        company = row(multi[names[0]], "公司")
        if company is None or company[1] != "Acme & <Co>":
            fail("multi: company row %r" % company)
        if "逐道工序" not in names:
            fail("multi: no per-operation sheet in %r" % names)
        else:
            files = [r[0] for r in multi["逐道工序"].iter_rows(min_row=2, values_only=True)][:2]
            if files != ["op10.nc", "op20.nc"]:
                fail("multi: per-operation rows %r" % files)
        if "時間受什麼限制" in names:
            fail("multi: the hidden limits sheet is there: %r" % names)

        single = openpyxl.load_workbook(work + "/single.xlsx")
        names = single.sheetnames
        if "時間受什麼限制" not in names or "逐道工序" in names:
            fail("single: sheets %r" % names)
        if row(single[names[0]], "公司") is not None:
            fail("single: a company row although the options were cleared")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for line in failures:
        print(line)
    if failures:
        sys.exit(1)
    print("saved workbooks read as expected")


if __name__ == "__main__":
    main()
