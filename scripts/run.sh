#!/usr/bin/env bash
# Installs what is needed, builds the Release build and opens the label dialog on a sample
# product. Without a display the same demo runs in batch: the composed preview is written as a
# PNG and a sheet is printed to PDF, in the folder demo-output/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec build/app/za-zavevoz --demo "$@"
fi
mkdir -p demo-output build/app/tmp
echo "No display: running the demo in batch; see demo-output/ (preview.png and the printed sheet)."
build/app/za-zavevoz --demo --save-preview demo-output/preview.png
KV_PRINT_TO_PDF="$PWD/demo-output" build/app/za-zavevoz --demo --print
cp build/app/tmp/barcode.bmp demo-output/sheet.bmp
ls demo-output
