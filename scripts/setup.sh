#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, then
# configures and builds into build/. Used by run.sh and test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  libzip-dev libcurl4-openssl-dev libsodium-dev libpugixml-dev libxlsxwriter-dev
  libqpdf-dev libfmt-dev qtkeychain-qt6-dev arj
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-dbf python3-dbfread zip unzip xdg-utils xvfb
  python3-aiosmtpd poppler-utils qpdf fonts-dejavu-core libreoffice-writer-nogui libreoffice-calc-nogui
  libxml2-utils
  clang libclang-rt-14-dev llvm
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
