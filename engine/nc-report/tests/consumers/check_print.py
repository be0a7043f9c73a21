#!/usr/bin/env python3
"""Prints an HTML report to PDF and takes a screenshot with Debian's headless
chromium, as a reader would before mailing or filing it: chromium must report
nothing on its error stream but the noise of a machine without a desktop bus,
page 1 of the PDF (through pdftoppm) must not be blank, and every text given
with --expect must be in the printed PDF (pdftotext), and a text given with
--count TEXT N must be there exactly N times (e.g. the estimate caption once
per operation pane, so that every pane is printed). Page by page: with
--max-pages N the PDF has at most N pages, every text given with
--first-page must be on page 1 (the first pane starts there, not after a
page holding only the header list), and with --min-lines N every page holds
at least N lines of text (no page carries only a heading or only the
footer).

usage: check_print.py <report.html> [--expect TEXT]... [--count TEXT N]...
                      [--max-pages N] [--first-page TEXT]... [--min-lines N]
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

# What chromium prints on a machine without a desktop session, and its own
# inter-process messages when a busy machine closes a page late; anything
# else on its error stream is a finding.
NOISE = (
    "dbus/",
    "mojo/public/cpp/bindings/",
    "/usr/bin/chromium: ",  # Debian's wrapper script measuring memory
    "bytes written to file",
    "idle_linux.cc",
    "vaapi_wrapper.cc",
    "sandbox_linux.cc",
    "Fontconfig",
)

FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"]


def chromium(url, extra, work):
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    run = subprocess.run(["chromium", *FLAGS, f"--user-data-dir={profile}", *extra, url],
                         capture_output=True, text=True, timeout=120)
    problems = []
    if run.returncode != 0:
        problems.append(f"chromium {' '.join(extra)} ended with status {run.returncode}")
    for line in run.stderr.splitlines():
        if line.strip() and not any(n in line for n in NOISE):
            problems.append(f"chromium: {line}")
    return problems


def not_blank_pgm(path):
    data = pathlib.Path(path).read_bytes()
    # Binary PGM: "P5", width, height, maximum, then one byte per pixel.
    fields = data.split(maxsplit=4)
    if fields[0] != b"P5" or len(fields) < 5:
        return False
    pixels = fields[4]
    dark = sum(1 for b in pixels if b < 200)
    return dark > 100


def page_texts(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True, timeout=60).stdout
    count = next(int(line.split()[-1]) for line in info.splitlines() if line.startswith("Pages:"))
    return [subprocess.run(["pdftotext", "-enc", "UTF-8", "-f", str(n), "-l", str(n), pdf, "-"],
                           capture_output=True, text=True, check=True, timeout=60).stdout
            for n in range(1, count + 1)]


def check_pages(pdf, max_pages, first_page, min_lines):
    if max_pages is None and not first_page and min_lines is None:
        return []
    pages = page_texts(pdf)
    problems = []
    if max_pages is not None and len(pages) > max_pages:
        problems.append(f"the PDF has {len(pages)} pages, at most {max_pages} expected")
    for piece in first_page:
        if pages and piece not in pages[0]:
            problems.append(f"page 1 lacks {piece!r}")
    if min_lines is not None:
        for n, page in enumerate(pages, 1):
            lines = [line for line in page.splitlines() if line.strip()]
            if len(lines) < min_lines:
                problems.append(f"page {n} holds only {lines!r}")
    return problems


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    report = pathlib.Path(args[0]).resolve()
    expected = [args[i + 1] for i, a in enumerate(args) if a == "--expect" and i + 1 < len(args)]
    counts = [(args[i + 1], int(args[i + 2])) for i, a in enumerate(args) if a == "--count" and i + 2 < len(args)]
    first_page = [args[i + 1] for i, a in enumerate(args) if a == "--first-page" and i + 1 < len(args)]
    max_pages = next((int(args[i + 1]) for i, a in enumerate(args) if a == "--max-pages" and i + 1 < len(args)), None)
    min_lines = next((int(args[i + 1]) for i, a in enumerate(args) if a == "--min-lines" and i + 1 < len(args)), None)
    work = tempfile.mkdtemp(prefix="tarn-print-")
    problems = []
    try:
        pdf = os.path.join(work, "report.pdf")
        png = os.path.join(work, "report.png")
        url = report.as_uri()
        problems += chromium(url, [f"--print-to-pdf={pdf}", "--no-pdf-header-footer"], work)
        problems += chromium(url, [f"--screenshot={png}", "--window-size=900,1400"], work)
        if not os.path.exists(png) or pathlib.Path(png).read_bytes()[:8] != b"\x89PNG\r\n\x1a\n":
            problems.append("no PNG screenshot")
        if not os.path.exists(pdf):
            problems.append("no PDF")
        else:
            subprocess.run(["pdftoppm", "-r", "40", "-f", "1", "-l", "1", "-gray", pdf, os.path.join(work, "page")],
                           check=True, timeout=60)
            pages = sorted(p for p in os.listdir(work) if p.startswith("page") and p.endswith(".pgm"))
            if not pages or not not_blank_pgm(os.path.join(work, pages[0])):
                problems.append("page 1 of the PDF is blank")
            text = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, "-"], capture_output=True, text=True,
                                  check=True, timeout=60).stdout
            for piece in expected:
                if piece not in text:
                    problems.append(f"the printed PDF lacks {piece!r}")
            for piece, n in counts:
                if text.count(piece) != n:
                    problems.append(f"the printed PDF has {piece!r} {text.count(piece)} times, expected {n}")
            problems += check_pages(pdf, max_pages, first_page, min_lines)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print(f"{report.name}: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
