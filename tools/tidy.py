#!/usr/bin/env python3
"""Checks the invariants of the tree that review would otherwise have to catch.

  layers     no component includes a component above it in the order of src/CMakeLists.txt, and no
             component includes the detail/ headers of another
  format     every tracked C and C++ source is formatted as .clang-format says (Debian's clang-format)
  headers    every header opens with a comment that says what it holds
  code map   every component of src/CMakeLists.txt has its row in ARCHITECTURE.md

The layer order is read from src/CMakeLists.txt, so a new component is checked as soon as it is added
there. Run from anywhere: `tools/tidy.py [--root DIR] [--clang-format PROGRAM] [--skip-format]`. Prints
one line per finding and exits 1 when there is any, 0 when the tree is tidy.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

SOURCE_SUFFIXES = (".c", ".h", ".cpp", ".hpp")
HEADER_SUFFIXES = (".h", ".hpp")
# Headers written before the rule, in components whose owners are changing them now; each gets its
# opening comment from its owner. The list only shrinks: a listed header that has its comment is fine.
HEADERS_AWAITING_COMMENT = {
    "src/core/arena.hpp",
    "src/core/contract.hpp",
    "src/core/crash_hook.hpp",
    "src/core/grapheme.hpp",
    "src/core/hash.hpp",
    "src/core/intrusive_refcount.hpp",
    "src/core/lock_free_pool.hpp",
    "src/core/lock_free_stack.hpp",
    "src/core/process.hpp",
    "src/core/record_format.hpp",
    "src/core/semantic_version.hpp",
    "src/core/signal.hpp",
    "src/core/soa.hpp",
    "src/core/string_id.hpp",
    "src/core/text.hpp",
    "src/core/tl_cache.hpp",
    "src/core/uuid.hpp",
    "src/core/version.hpp",
    "src/fs/async_stream.hpp",
    "src/fs/detail/case_folding.hpp",
    "src/fs/exclusion.hpp",
    "src/fs/files.hpp",
    "src/fs/function_ref.hpp",
    "src/fs/glob.hpp",
    "src/fs/handle.hpp",
    "src/fs/path_view.hpp",
    "src/fs/paths.hpp",
    "src/fs/tests/temp_dir.hpp",
    "src/fs/walk.hpp",
    "src/tree_sitter/languages.hpp",
    "src/tree_sitter/span.hpp",
    "src/tree_sitter/tests/parse_helpers.hpp",
    "src/tree_sitter/tests/sysml_helpers.hpp",
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SUBDIRECTORY = re.compile(r"^\s*add_subdirectory\(\s*([^\s)]+)", re.MULTILINE)
GENERATED_MARK = re.compile(r"generated .* do not edit", re.IGNORECASE)


def layer_order(root):
    """The component directories of src/CMakeLists.txt, lowest layer first."""
    with open(os.path.join(root, "src", "CMakeLists.txt"), encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    return SUBDIRECTORY.findall(text)


def tracked_sources(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True).stdout
    files = [p for p in out.decode("utf-8").split("\0") if p.endswith(SOURCE_SUFFIXES)]
    return sorted(p for p in files if os.path.exists(os.path.join(root, p)))


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read()


def is_generated(text):
    return GENERATED_MARK.search(text[:400]) is not None


def component_of(path, components):
    parts = path.split("/")
    if len(parts) > 2 and parts[0] == "src" and parts[1] in components:
        return parts[1]
    return None


def check_layers(root, files, components):
    rank = {c: i for i, c in enumerate(components)}
    findings = []
    for path in files:
        own = component_of(path, rank)
        if own is None:
            continue
        for target in INCLUDE.findall(read(root, path)):
            parts = target.split("/")
            other = parts[0]
            if other not in rank or other == own:
                continue
            if rank[other] > rank[own]:
                findings.append(f"{path}: includes {target} of {other}, which sits above {own} in src/CMakeLists.txt")
            elif "detail" in parts[1:-1]:
                findings.append(f"{path}: includes {target}, an internal header of {other}")
    return findings


def check_headers(root, files):
    findings = []
    for path in files:
        if not path.endswith(HEADER_SUFFIXES) or path in HEADERS_AWAITING_COMMENT:
            continue
        text = read(root, path)
        if is_generated(text):
            continue
        lines = [line.strip() for line in text.splitlines()]
        first = next((line for line in lines if line and line != "#pragma once"), "")
        if not (first.startswith("//") and len(first.lstrip("/ ")) > 0):
            findings.append(f"{path}: does not open with a comment saying what it holds")
    return findings


def check_format(root, files, program):
    sources = [p for p in files if not is_generated(read(root, p))]
    findings = []
    # One run per batch: clang-format reports every file that would change.
    for start in range(0, len(sources), 100):
        batch = sources[start:start + 100]
        result = subprocess.run([program, "--dry-run", "--Werror", "--style=file", *batch], cwd=root,
                                capture_output=True, text=True)
        bad = sorted({m.group(1) for m in re.finditer(r"^(\S+?):\d+:\d+: (?:error|warning)", result.stderr,
                                                      re.MULTILINE)})
        findings.extend(f"{p}: not formatted by .clang-format (run clang-format -i {p} until it changes nothing)" for p in bad)
        if result.returncode != 0 and not bad:
            findings.append(f"{program} failed: {result.stderr.strip()}")
    return findings


def check_code_map(root, components):
    try:
        text = read(root, "ARCHITECTURE.md")
    except FileNotFoundError:
        return ["ARCHITECTURE.md: missing"]
    return [f"ARCHITECTURE.md: no row for the component src/{c}" for c in components if f"src/{c}" not in text]


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    p.add_argument("--clang-format", default="clang-format")
    p.add_argument("--skip-format", action="store_true", help="leave out the formatting check")
    args = p.parse_args()

    components = layer_order(args.root)
    files = tracked_sources(args.root)
    findings = check_layers(args.root, files, components)
    findings += check_headers(args.root, files)
    findings += check_code_map(args.root, components)
    if not args.skip_format:
        program = shutil.which(args.clang_format)
        if program is None:
            findings.append(f"{args.clang_format} not found: install Debian's clang-format (scripts/bootstrap.sh)")
        else:
            findings += check_format(args.root, files, program)
    for finding in findings:
        print(finding)
    if findings:
        print(f"tidy: {len(findings)} finding(s)")
        return 1
    print(f"tidy: {len(files)} sources, {len(components)} components in layer order: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
