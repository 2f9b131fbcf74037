#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# No folder includes a header of a higher layer.
bash scripts/check_layers.sh
bash scripts/setup.sh
# Each test runs once: a test that passes only on a second try is a fault
# to be found and fixed, not hidden.
(cd build && ctest --output-on-failure -j"$(nproc)")
# The fuzz targets, a short repeatable run each (a fixed seed and a cap on
# the runs, so that CI checks the same inputs each time); longer, random runs
# are for developers (README, Developer notes).
FUZZ_SEED=1 FUZZ_RUNS=20000 bash scripts/fuzz.sh 60
