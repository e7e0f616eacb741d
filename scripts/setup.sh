#!/usr/bin/env bash
# Installs the Debian packages the build needs, skipping those already present.
set -euo pipefail
pkgs=(cmake ninja-build g++ python3 libgtest-dev libgmock-dev libbenchmark-dev
      libboost-math-dev libcli11-dev clang libclang-rt-14-dev python3-pytest python3-numpy
      libopenmpi-dev openmpi-bin clang-format pkgconf python3-pip python3-setuptools)
pkgs+=(r-base-core)  # a marquon test reads the tab-separated report back with R's read.delim
pkgs+=(time)  # marquon/bench/null_bench.sh takes peak memory from GNU time
pkgs+=(zlib1g-dev)  # marquon reads gzip-compressed alignments and group tables
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
