#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the plots and the fuzzers need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  cmake make g++ ninja-build
  libboost-serialization-dev
  nlohmann-json3-dev
  libcli11-dev
  zlib1g-dev
  libssl-dev
  libgtest-dev
  faketime
  gnuplot-nox
  clang libclang-rt-dev
  time
  python3-pandas python3-matplotlib python3-pytest
  chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
