#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, from Debian, PyPI and
# crates.io by package name. Does nothing when everything is present.
set -euo pipefail

TREE_SITTER_CLI_VERSION=0.27.1
DEBIAN_PACKAGES=(
  g++ cmake ninja-build ccache pkg-config git nodejs
  libboost1.81-all-dev libboost-json1.81-dev libboost-url1.81-dev libtbb-dev libfmt-dev libspdlog-dev libasio-dev libre2-dev libssl-dev
  libzstd-dev librange-v3-dev libmsgsl-dev libgtest-dev libgmock-dev libbenchmark-dev unicode-data clang-format graphviz
)
PYTHON_PACKAGES=(nanobind scikit-build-core pytest mypy)
PYTHON=${PYTHON:-python3}
export PATH="$HOME/.cargo/bin:$PATH"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${DEBIAN_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
# A machine may carry its own cmake, node or compiler outside Debian's packages.
filtered=()
for package in "${missing[@]}"; do
  case "$package" in
    cmake) command -v cmake >/dev/null || filtered+=("$package") ;;
    nodejs) command -v node >/dev/null || filtered+=("$package") ;;
    git) command -v git >/dev/null || filtered+=("$package") ;;
    *) filtered+=("$package") ;;
  esac
done
if [ ${#filtered[@]} -gt 0 ]; then
  echo "bootstrap: installing Debian packages: ${filtered[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${filtered[@]}"
fi

if ! command -v cargo >/dev/null; then
  echo "bootstrap: cargo is missing: installing Debian's rust toolchain"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cargo
fi

if ! tree-sitter --version 2>/dev/null | grep -q "^tree-sitter ${TREE_SITTER_CLI_VERSION}\b"; then
  echo "bootstrap: installing tree-sitter-cli ${TREE_SITTER_CLI_VERSION} from crates.io"
  cargo install --locked --quiet tree-sitter-cli --version "${TREE_SITTER_CLI_VERSION}"
fi

python_missing=()
for package in "${PYTHON_PACKAGES[@]}"; do
  module=${package//-/_}
  if ! "$PYTHON" -c "import ${module}" 2>/dev/null; then
    python_missing+=("$package")
  fi
done
if [ ${#python_missing[@]} -gt 0 ]; then
  echo "bootstrap: installing Python packages: ${python_missing[*]}"
  "$PYTHON" -m pip install --quiet --disable-pip-version-check --root-user-action=ignore "${python_missing[@]}"
fi
