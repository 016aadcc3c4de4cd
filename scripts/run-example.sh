#!/usr/bin/env bash
# Installs what is missing, builds and installs the Python package norvex, and runs the example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
export PATH="$HOME/.cargo/bin:$PATH"
PYTHON=${PYTHON:-python3}
"$PYTHON" -m pip install --quiet --disable-pip-version-check --root-user-action=ignore --no-build-isolation .
"$PYTHON" examples/example.py "$@"
