"""The visualisation example draws a training model as SVG, flat and nested."""

import os
import pathlib
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import pytest


ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = pathlib.Path(os.environ.get("NORVEX_SHARED_DATA", ROOT.parent / "shared" / "data"))
MODEL = DATA / "models" / "sysml-training" / "02. Part Definitions" / "Part Definition Example.sysml"


@pytest.mark.skipif(shutil.which("dot") is None, reason="Graphviz `dot` is not installed")
@pytest.mark.parametrize("nested", [False, True])
def test_the_example_draws_a_training_model(tmp_path, nested):
    out = tmp_path / "model.svg"
    done = subprocess.run([sys.executable, str(ROOT / "examples" / "visualise.py"), str(MODEL), str(out),
                           *(["--nested"] if nested else [])], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    svg = ElementTree.parse(out).getroot()
    assert svg.tag == "{http://www.w3.org/2000/svg}svg"
    texts = "".join(svg.itertext())
    assert "Vehicle" in texts
