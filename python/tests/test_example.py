"""The README's example builds the standard library with a few shared models and reports their diagnostics."""

import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = pathlib.Path(os.environ.get("NORVEX_SHARED_DATA", ROOT.parent / "shared" / "data"))


def run(*args):
    return subprocess.run([sys.executable, str(ROOT / "examples" / "example.py"), *map(str, args)],
                          capture_output=True, text=True, timeout=600)


def test_example_builds_models():
    models = DATA / "models"
    done = run(DATA, "--model", models / "sysml-training" / "02. Part Definitions",
               "--model", models / "kerml-examples" / "Vehicle Example")
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    summary = next(line for line in lines if "library and" in line)
    library, models_count = int(summary.split()[0]), int(summary.split()[3])
    assert library > 50 and models_count >= 2
    assert any(line.startswith("parser: ") for line in lines) and any(line.startswith("sema: ") for line in lines)
    assert "reference-error" not in done.stdout


def test_example_reports_model_problems(tmp_path):
    broken = tmp_path / "broken.sysml"
    broken.write_text("package Broken {\n    part p : NoSuchType;\n}\n")
    done = run(DATA, "--model", broken)
    assert done.returncode == 0, done.stderr
    assert f"{broken}:2:" in done.stdout and "reference-error" in done.stdout
    assert "sema: 1 error" in done.stdout


def test_example_without_library(tmp_path):
    done = run(tmp_path)
    assert done.returncode == 1 and "no standard library" in done.stderr


def test_example_validates_the_library_at_its_own_tier(tmp_path):
    library = tmp_path / "sysml.library"
    library.mkdir()
    (library / "Lib.sysml").write_text("package Lib {\n    import Lib::*;\n}\n")
    model = tmp_path / "model.sysml"
    model.write_text("package Model;\n")
    done = run(tmp_path, "--model", model)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    # The library's import without a visibility is found only when the library is validated.
    assert "  library error import-explicit-visibility: 1" in lines
    summary = next(line for line in lines if line.startswith("standard library, validated at its own tier: "))
    totals = dict(reversed(part.split()) for part in summary.split(": ", 1)[1].split(", "))
    per_code = [line.split() for line in lines if line.startswith("  library ")]
    for severity, total in totals.items():
        assert int(total) == sum(int(n) for _, s, _, n in per_code if s == severity), summary
