#!/usr/bin/env bash
# Installs, builds and starts the program on the demo installation build/demo.
#
# The demo installation is made from the built template firm and the demo's
# sources (Empty/demo/) when build/demo holds none yet; later runs keep what
# was done in it (remove build/demo to start again from the sources).
# At every run the demo user gets a new password: KB_DEMO_PASSWORD when it is
# set, otherwise a random one. The user's number, name and password are
# printed below; only the password's hash is stored.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

demo="$PWD/build/demo"
if [ -e "$demo/FCONFIG.DBF" ]; then
  build/bin/kb_mkdemo --password "$demo"
else
  build/bin/kb_mkdemo "$PWD/build/Empty" "$PWD/Empty/demo" "$demo"
fi
KB_PROGRAM_DIR="$demo" exec build/bin/kbpayroll "$@"
