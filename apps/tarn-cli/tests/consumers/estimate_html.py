#!/usr/bin/env python3
"""HTML reports that `tarn estimate --html` writes for the bundled sample, as
one program and as two operations, read by their consumers: tidy, Python's
HTML parser, headless chromium (print and screenshot) and, for the
operations, a click through the tabs with playwright-core.

Usage: estimate_html.py <tarn> <sample.nc> <report consumers dir> <tabs.mjs>"""

import os
import shutil
import subprocess
import sys
import tempfile


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def run(words, what):
    done = subprocess.run(words, capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        fail("%s: status %d\n%s%s" % (what, done.returncode, done.stdout[-2000:], done.stderr[-2000:]))
    return done


def main():
    if len(sys.argv) != 5:
        fail(__doc__)
    tarn, sample, consumers, tabs = sys.argv[1:]
    work = tempfile.mkdtemp(prefix="tarn-estimate-html-")
    try:
        one = os.path.join(work, "pocket.html")
        run([tarn, "estimate", sample, "--html", one, "--customer", "Acme <test>", "--note", "a\nb & c"],
            "one program")
        op10 = os.path.join(work, "op10.nc")
        op20 = os.path.join(work, "op20.nc")
        shutil.copy(sample, op10)
        shutil.copy(sample, op20)
        ops = os.path.join(work, "ops.html")
        run([tarn, "estimate", op10, op20, "--html", ops], "two operations")
        for doc in (one, ops):
            run(["tidy", "-q", "-e", "-utf8", doc], "tidy " + os.path.basename(doc))
        run([sys.executable, os.path.join(consumers, "check_markup.py"), one, ops], "markup")
        run([sys.executable, os.path.join(consumers, "check_print.py"), one], "print one program")
        # Page 1 holds the header list, the per-program heading and the start
        # of the first pane; two operations fit on seven A4 pages (the notes
        # of the legs to the reference point left out take the sum's pane
        # onto a third page with the last findings of its list), none of them
        # holding only a heading or only the footer.
        run([sys.executable, os.path.join(consumers, "check_print.py"), ops, "--expect", "op20.nc",
             "--first-page", "軟體版本", "--first-page", "逐支程式的明細", "--first-page", "預估總工時",
             "--max-pages", "7", "--min-lines", "5"],
            "print two operations")
        run(["node", tabs, ops, "2"], "tabs")
        with open(ops, encoding="utf-8") as f:
            page = f.read()
        if page.count('<section class="tabpane">') != 3:
            fail("two operations should give three panes")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
