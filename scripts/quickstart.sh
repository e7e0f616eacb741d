#!/usr/bin/env bash
# Fresh-machine quick start: installs prerequisites, builds and installs both tools
# into ./install, registers the library in a registry file inside ./install, then runs
# marquon on the bundled alignment and veltrane on an example duplex.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# A build folder of its own, so that the test script's folders keep their tests and sanitizers.
cmake -S . -B build-release -G Ninja -DMV_TESTS=OFF -DMV_BENCHMARKS=OFF -DMV_SANITIZE=OFF \
      -DMV_FUZZ=OFF -DCMAKE_BUILD_TYPE=Release
cmake --build build-release -j "$(nproc)"
cmake --install build-release --prefix "$PWD/install" >/dev/null
export VELTRANE_REGISTRY="$PWD/install/registry"

echo "== marquon on marquon/examples/example.aln (lambda tree max, XML) =="
./install/bin/marquon -m lambdam -o xml marquon/examples/example.aln
echo
echo "== marquon, mutual information table =="
./install/bin/marquon marquon/examples/example.aln

echo
echo "== veltrane: register the installed library =="
./install/bin/veltrane register
echo
echo "== a 20-mer primer at PCR conditions (its perfect complement is assumed) =="
./install/bin/veltrane tm --na 50mM --mg 1.5mM --dntp 0.2mM --oligo 250nM gcatgcaagtcagtcgatgc
echo
echo "== the same with a C.C mismatch (strand 2 in the aligned convention) =="
./install/bin/veltrane tm --na 50mM --mg 1.5mM --dntp 0.2mM --oligo 250nM \
    gcatgcaagtcagtcgatgc gcatgcaagtgagtcgatgc
echo
echo "== a hairpin check of one oligo at 50 mM Na+ (the strand folded on its own) =="
./install/bin/veltrane fold --na 50mM GCGCTTTTTGCGC
