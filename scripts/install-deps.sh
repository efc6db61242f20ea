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
  # A one-node Slurm cluster for tests/slurm, which runs its own munged, slurmctld and slurmd on its
  # own socket and ports. Without systemd (containers, CI) installing them starts nothing; with it,
  # the system munged starts and slurmd and slurmctld wait for an /etc/slurm/slurm.conf.
  slurm-wlm munge
  # The Python tools (the pandas loader, the realism report, the learning tasks' baseline) and their
  # tests; chromium renders the report's page headless in its test.
  python3-pandas python3-matplotlib python3-pytest python3-sklearn
  chromium
  # The Debian package and its test (tests/install): cpack's dependency scan, the manual pages from
  # --help, man to read them, lintian to check the package.
  dpkg-dev file help2man man-db lintian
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
