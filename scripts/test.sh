#!/usr/bin/env bash
# Checks the sources against .clang-format, builds everything twice (plain, and with
# AddressSanitizer + UBSan) and runs all tests, builds the tests that use threads with
# ThreadSanitizer and runs them, then runs every fuzz target briefly. Every option a build needs
# is set here, so a folder configured otherwise before (by hand) is put right; a build that
# registers no test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_format.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DMV_TESTS=ON -DMV_BENCHMARKS=ON -DMV_SANITIZE=OFF -DMV_TSAN=OFF -DMV_FUZZ=OFF \
      -DMV_MPI=ON -DMV_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
cmake -S . -B build-asan -G Ninja -DMV_TESTS=ON -DMV_BENCHMARKS=OFF -DMV_SANITIZE=ON -DMV_TSAN=OFF \
      -DMV_FUZZ=OFF -DMV_MPI=OFF -DMV_WERROR=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"
# The tests that use threads: marquon --jobs, the library's threads, Python's threads. A race
# fails them (TSan reports on standard error and ends the process with status 66).
threaded_targets=(marquon driver_tests libveltrane com_tests veltrane_cli veltrane_capi_probe)
threaded_tests='ReportsDoNotDependOnThreads|DefaultRunsAreUnchangedByTheDefaultsSpelledOut|ComThreads\.|veltrane_python_test'
cmake -S . -B build-tsan -G Ninja -DMV_TESTS=ON -DMV_BENCHMARKS=OFF -DMV_SANITIZE=OFF -DMV_TSAN=ON \
      -DMV_FUZZ=OFF -DMV_MPI=OFF -DMV_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-tsan -j "$jobs" --target "${threaded_targets[@]}"
TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
  ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$jobs" -R "$threaded_tests"
bash scripts/fuzz.sh 15
