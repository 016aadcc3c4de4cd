#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests, and runs the C++ tests (CTest and
# GoogleTest), the Python tests (pytest) and every fuzz target for a bounded time. Exits non-zero when
# anything fails, and ends with the wall and processor time of each step.
set -uo pipefail
cd "$(dirname "$0")/.."
PYTHON=${PYTHON:-python3}
jobs=$(nproc)
status=0
costs=()

times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT

# Sets cpu to the processor seconds used so far by the finished children of this shell (user and
# system). `times` runs in this shell, never in a subshell, whose children are its own.
children_cpu() {
  times >"$times_file"
  cpu=$(awk 'NR == 2 { total = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] }
                       printf "%.1f", total }' "$times_file")
}

# Runs one step, records its cost, and notes a failure without stopping the others. A failed
# required step (set-up, build) ends the run.
step() {
  local name=$1 required=$2
  shift 2
  local wall_start cpu_start rc result
  wall_start=$(date +%s.%N)
  children_cpu
  cpu_start=$cpu
  "$@"
  rc=$?
  children_cpu
  result=ok
  [ $rc -eq 0 ] || result="failed ($rc)"
  costs+=("$(awk -v name="$name" -v start="$wall_start" -v now="$(date +%s.%N)" -v c0="$cpu_start" -v c1="$cpu" \
    -v result="$result" 'BEGIN { printf "%-14s %8.1f %8.1f %s", name, now - start, c1 - c0, result }')")
  if [ $rc -ne 0 ]; then
    status=1
    if [ "$required" = required ]; then
      report
      exit 1
    fi
  fi
}

report() {
  echo
  printf '%-14s %8s %8s %s\n' step wall-s cpu-s result
  printf '%s\n' "${costs[@]}"
}

step bootstrap required bash scripts/bootstrap.sh
export PATH="$HOME/.cargo/bin:$PATH"

step configure required cmake --preset default -DPython_EXECUTABLE="$(command -v "$PYTHON")"
ln -sfn build/default/compile_commands.json compile_commands.json
step build required cmake --build --preset default -j "$jobs"
step c++-tests optional ctest --preset default -j "$jobs"
# The Python tests read the shared data where the build found it (beside the checkout or the one it was
# cloned from).
export NORVEX_SHARED_DATA=${NORVEX_SHARED_DATA:-$(sed -n 's/^NORVEX_SHARED_DATA:PATH=//p' build/default/CMakeCache.txt)}
step python-tests optional env PYTHONPATH="$PWD/build/default/python" "$PYTHON" -m pytest -q python/tests

# Every fuzz target, briefly, under AddressSanitizer and UBSan (seed replay and bounded mutation).
step fuzz-configure required cmake --preset fuzz
step fuzz-build required cmake --build --preset fuzz -j "$jobs"
step fuzz-runs optional ctest --preset fuzz -j "$jobs"

report
exit $status
