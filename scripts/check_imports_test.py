#!/usr/bin/env python3
"""check_imports.py on a small web tree: the tree as the rule allows it
passes, and each import planted against the rule fails, named by file and
line."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).resolve().parent / "check_imports.py"
sys.path.insert(0, str(CHECKER.parent))
import check_imports  # noqa: E402

# A tree that keeps the rule, with import-like text in comments, strings,
# templates and regular expressions, which are no imports.
CLEAN = {
    "lib/a.js": "import { b } from './b.js';\nexport const a = b;\n",
    "lib/b.js": "export const b = 1;\n",
    "engine/e.js": "import { a } from '../lib/a.js';\nexport * from '../lib/b.js';\n",
    "machine/m.js": "import {\n  e,\n} from '../engine/e.js';\nimport '../lib/a.js';\n",
    "source/s.js": "export { a } from '../lib/a.js';\n",
    "forms/f.js": "import { a } from \"../lib/a.js\";\n",
    "pages/x.text.js": "export default [];\n",
    "view3d/v.js": (
        "// import x from '../estimate/app.js';\n"
        "/* export * from '../machine/m.js'; */\n"
        "const s = \"import('../estimate/app.js')\";\n"
        "const q = /['\"]/g;\n"
        "const u = `${s} import '../machine/m.js' ${`${q}`}`;\n"
        "const meta = import.meta.url;\n"
        "const load = () => import('./w.js');\n"
        "export const v = { import: 1 }.import + s.length + u.length + load.length + meta.length;\n"
    ),
    "view3d/w.js": "export const w = 1;\n",
    "estimate/app.js": (
        "import { m } from '../machine/m.js';\nimport { v } from '../view3d/v.js';\n"
        "import { s } from '../source/s.js';\nimport { e } from '../engine/e.js';\nimport './part.js';\n"
    ),
    "estimate/part.js": "export const part = 1;\n",
}

# Each planted file, the line its wrong import is on and a word of the message.
PLANTED = [
    ("lib/bad.js", "import { app } from '../estimate/app.js';\n", 1, "estimate/"),
    ("view3d/bad.js", "const x = 1;\nimport {\n  m,\n} from '../machine/m.js';\n", 4, "not machine/"),
    ("source/bad.js", "export async function f() {\n  return import('../estimate/part.js');\n}\n", 2, "estimate/"),
    ("view3d/dyn.js", "const f = (n) => import('./' + n);\n", 1, "computed"),
    ("engine/bad.js", "export * from '../view3d/v.js';\n", 1, "not view3d/"),
    ("forms/bad.js", "export { e } from \"../view3d/w.js\";\n", 1, "not view3d/"),
    ("lib/side.js", "import '../engine/e.js';\n", 1, "imports nothing, not engine/"),
    ("machine/bad.js", "import { s } from '../source/s.js';\n", 1, "not source/"),
    ("machine/out.js", "import { z } from '../../z.js';\n", 1, "reaches out"),
    ("machine/est.js", "import '../estimate/part.js';\n", 1, "nothing outside estimate/ imports estimate/"),
]


def run_checker(root):
    done = subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True, text=True, check=False)
    return done.returncode, done.stdout


def write(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


class CheckImports(unittest.TestCase):
    def test_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp) / "web"
            write(root, CLEAN)
            self.assertEqual(run_checker(root), (0, ""))

    def test_each_planted_import_fails(self):
        for name, text, line, words in PLANTED:
            with self.subTest(name=name), tempfile.TemporaryDirectory() as tmp:
                root = pathlib.Path(tmp) / "web"
                write(root, {**CLEAN, name: text})
                problems = check_imports.check(root)
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(f"web/{name}:{line}: "), problems)
                self.assertIn(words, problems[0])

    def test_wrong_import_fails_the_run(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp) / "web"
            write(root, {**CLEAN, "lib/bad.js": "import('../estimate/app.js');\n"})
            status, out = run_checker(root)
            self.assertEqual(status, 1)
            self.assertTrue(out.startswith("web/lib/bad.js:1: import() "), out)


if __name__ == "__main__":
    unittest.main()
