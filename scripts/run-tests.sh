#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests, and runs the C++ tests (CTest and
# GoogleTest), the Python tests (pytest) and every fuzz target for a bounded time. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
export PATH="$HOME/.cargo/bin:$PATH"
PYTHON=${PYTHON:-python3}
jobs=$(nproc)

cmake --preset default -DPython_EXECUTABLE="$(command -v "$PYTHON")" >/dev/null
ln -sfn build/default/compile_commands.json compile_commands.json
start=$(date +%s)
cmake --build --preset default -j "$jobs"
echo "build: $(( $(date +%s) - start )) s"

status=0
ctest --preset default -j "$jobs" || status=1
PYTHONPATH="$PWD/build/default/python" "$PYTHON" -m pytest -q python/tests || status=1

# Every fuzz target, briefly, under AddressSanitizer and UBSan (seed replay and bounded mutation).
cmake --preset fuzz >/dev/null
start=$(date +%s)
cmake --build --preset fuzz -j "$jobs"
echo "fuzz build: $(( $(date +%s) - start )) s"
ctest --preset fuzz -j "$jobs" || status=1
exit $status
