#!/usr/bin/env bash
# Installs what is needed, builds the Release build and opens the label dialog on a sample
# product.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
exec build/app/za-zavevoz --demo "$@"
