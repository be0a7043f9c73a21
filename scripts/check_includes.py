#!/usr/bin/env python3
"""Checks that every engine source includes only the headers of components
below its own.

A component's DEPS (its tarn_component call) and their DEPS in turn are what
it may include; its tests may also include what their target links besides
(target_link_libraries(<component>-tests ...)) and the shared test support
(tarn/test/...). Relative includes stay inside the component, except that
tests may reach the src/ headers of a component below. The engine
never includes a front end's header.

Usage: check_includes.py <source dir>. Prints one line per wrong include and
exits with status 1 when there is any.
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def cmake_lists(component_dir):
    path = component_dir / "CMakeLists.txt"
    return path.read_text(encoding="utf-8") if path.exists() else ""


def declared_deps(text):
    call = re.search(r"tarn_component\(([^)]*)\)", text, re.DOTALL)
    if not call:
        return []
    words = call.group(1).split()
    if "DEPS" not in words:
        return []
    deps = []
    for word in words[words.index("DEPS") + 1:]:
        if word.isupper():  # the next keyword (TEST_SHARDS, SOURCES ...)
            break
        deps.append(word)
    return deps


def test_links(text, component):
    links = []
    for call in re.finditer(r"target_link_libraries\(\s*(\S+)\s+PRIVATE([^)]*)\)", text):
        if call.group(1) in (f"{component}-tests",):
            links += call.group(2).split()
    return links


def main():
    root = pathlib.Path(sys.argv[1])
    engine = root / "engine"
    components = sorted(p.name for p in engine.iterdir() if (p / "CMakeLists.txt").exists())
    # The folder under include/tarn/ that names each component's headers.
    owner = {}
    for component in components:
        include = engine / component / "include" / "tarn"
        if include.exists():
            for sub in include.iterdir():
                owner[sub.name] = component
    front_end_dirs = set()
    for include in (root / "apps").glob("*/include/tarn/*"):
        front_end_dirs.add(include.name)

    deps = {c: declared_deps(cmake_lists(engine / c)) for c in components}

    def below(component, seen=None):
        seen = set() if seen is None else seen
        for dep in deps.get(component, []):
            if dep not in seen:
                seen.add(dep)
                below(dep, seen)
        return seen

    problems = []
    for component in components:
        allowed = below(component) | {component}
        tests_allowed = set(allowed)
        for link in test_links(cmake_lists(engine / component), component):
            tests_allowed |= below(link) | {link}
        for path in sorted((engine / component).rglob("*")):
            if path.suffix not in (".hpp", ".cpp", ".h"):
                continue
            relative = path.relative_to(engine / component)
            in_tests = relative.parts[0] == "tests"
            may = tests_allowed if in_tests else allowed
            text = path.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                name = match.group(1)
                line = text.count("\n", 0, match.start()) + 1
                where = f"engine/{component}/{relative}:{line}"
                parts = name.split("/")
                if parts[0] == "tarn" and len(parts) > 2:
                    sub = parts[1]
                    if sub == "test":
                        if not in_tests:
                            problems.append(f'{where}: "{name}" is test support, for tests only')
                    elif sub in front_end_dirs:
                        problems.append(f'{where}: "{name}" belongs to a front end')
                    elif sub in owner and owner[sub] not in may:
                        problems.append(f'{where}: "{name}" belongs to {owner[sub]}, '
                                        f"not below {component} (DEPS: {' '.join(deps[component]) or 'none'})")
                    continue
                # Relative includes stay inside the component; tests may
                # also reach the working parts of a component below.
                target = (path.parent / name).resolve()
                try:
                    target.relative_to((engine / component).resolve())
                except ValueError:
                    if not target.exists():
                        continue
                    reached = target.relative_to(engine.resolve()).parts if engine.resolve() in target.parents else ()
                    if not (in_tests and len(reached) > 1 and reached[1] == "src" and reached[0] in may):
                        problems.append(f'{where}: "{name}" reaches into another folder')
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
