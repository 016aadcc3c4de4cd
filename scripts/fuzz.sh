#!/usr/bin/env bash
# Coverage-guided fuzzing of one fuzz target with clang's libFuzzer, for long runs by hand:
#
#   scripts/fuzz.sh TARGET [SECONDS]      (TARGET as in norvex_fuzz_TARGET; SECONDS defaults to 3600)
#
# Builds the target with Debian's clang under ASan and UBSan in build/fuzz-libfuzzer and runs it, seeded
# with the target's seed corpus. The corpus it grows is kept outside the repository, in
# ${XDG_CACHE_HOME:-~/.cache}/norvex/fuzz-corpus/TARGET; crashes are written to build/fuzz-libfuzzer/findings.
# CI runs the same targets briefly with the GCC driver instead (ctest --preset fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh TARGET [SECONDS]}
seconds=${2:-3600}
clang_version=${CLANG_VERSION:-16}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
bash scripts/bootstrap.sh
if ! command -v "clang++-${clang_version}" >/dev/null ||
   ! dpkg-query -W -f='${Status}' "libclang-rt-${clang_version}-dev" 2>/dev/null | grep -q "install ok installed"; then
  echo "fuzz: installing clang ${clang_version} and its sanitizer runtimes from Debian"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "clang-${clang_version}" "libclang-rt-${clang_version}-dev"
fi
export PATH="$HOME/.cargo/bin:$PATH"

build=build/fuzz-libfuzzer
# clang 16 over libstdc++ 12: std::expected needs the C++20 concepts level announced, and asio must be told
# that coroutines are there.
cxx_flags="-fsanitize=fuzzer-no-link -U__cpp_concepts -D__cpp_concepts=202002L -DASIO_HAS_CO_AWAIT=1 -DASIO_HAS_STD_COROUTINE=1"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER="clang-${clang_version}" -DCMAKE_CXX_COMPILER="clang++-${clang_version}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVEX_SANITIZER=address \
  -DNORVEX_BUILD_TESTS=OFF -DNORVEX_BUILD_PYTHON=OFF -DNORVEX_BUILD_FUZZ=ON -DNORVEX_FUZZ_ENGINE=libfuzzer \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="$cxx_flags" >/dev/null
cmake --build "$build" --target "norvex_fuzz_${target}"

binary=$(find "$build/src" -type f -name "norvex_fuzz_${target}" | head -n 1)
corpus="${XDG_CACHE_HOME:-$HOME/.cache}/norvex/fuzz-corpus/${target}"
findings="$build/findings"
mkdir -p "$corpus" "$findings"
mapfile -t seeds < <(grep -v '^$' "$build/fuzz/${target}.seeds")
mapfile -t args < <(grep -v '^$' "$build/fuzz/${target}.args")
# libFuzzer reads corpora from directories only: seeds given as single files are copied into one.
seed_files="$PWD/$build/fuzz/${target}.seed-files"
rm -rf "$seed_files"
mkdir -p "$seed_files"
seed_dirs=()
for seed in "${seeds[@]}"; do
  if [ -d "$seed" ]; then seed_dirs+=("$seed"); elif [ -f "$seed" ]; then cp "$seed" "$seed_files/"; fi
done
seed_dirs+=("$seed_files")
cd "$findings"
exec "$OLDPWD/$binary" -max_total_time="$seconds" -print_final_stats=1 -timeout=25 "${args[@]}" "$corpus" "${seed_dirs[@]}"
