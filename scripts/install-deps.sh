#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6serialport6-dev libqt6svg6-dev
  libgl-dev libcups2-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libzint-dev
  fonts-dejavu-core fonts-urw-base35 xvfb xauth socat zbar-tools
  postgresql libqt6sql6-psql cups-daemon cups-client cups poppler-utils ccache fp-compiler
  libsodium-dev locales libsqlite3-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
