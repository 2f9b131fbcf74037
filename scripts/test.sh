#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# No folder includes a header of a higher layer.
bash scripts/check_layers.sh
bash scripts/setup.sh
# A test that fails is run once more before the run counts as failed, so
# that a rare timing fault of a desktop test does not hide the rest of the
# run; its failure still shows in the output and is to be found and fixed.
(cd build && ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2)
# The fuzz targets, a short repeatable run each (a fixed seed and a cap on
# the runs, so that CI checks the same inputs each time); longer, random runs
# are for developers (README, Developer notes).
FUZZ_SEED=1 FUZZ_RUNS=20000 bash scripts/fuzz.sh 60
