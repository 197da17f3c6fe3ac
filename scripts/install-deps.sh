#!/usr/bin/env bash
# Installs what the build and the tests need, when it is missing. Idempotent.
set -euo pipefail
packages=(g++ cmake make lld libboost-dev libgtest-dev googletest libbenchmark-dev
          gcc-alpha-linux-gnu binutils-alpha-linux-gnu qemu-user faketime gdb)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}"
fi
