#!/usr/bin/env bash
# Installs, builds and starts the program on the demo installation (build/demo).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
mkdir -p build/demo
KB_PROGRAM_DIR="$PWD/build/demo" exec build/bin/kbpayroll "$@"
