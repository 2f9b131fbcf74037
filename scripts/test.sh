#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# No folder includes a header of a higher layer.
bash scripts/check_layers.sh
bash scripts/setup.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
# The fuzz targets, a short run each.
bash scripts/fuzz.sh 25
