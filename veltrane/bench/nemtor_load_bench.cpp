// Loading the whole shipped energy data directory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "nemtor/TNemtor.h"

namespace {

std::string data_dir() {
    // MV_TEST_DATA, when set, replaces the built-in directory with its /veltrane/data/mfold.
    if (const char* root = std::getenv("MV_TEST_DATA"))
        return std::string(root) + "/veltrane/data/mfold";
    return VELTRANE_BENCH_DATA_DIR;
}

void BM_LoadMfoldDirectory(benchmark::State& state) {
    const std::string dir = data_dir();
    for (auto _ : state) {
        // Built inside the loop so each pass times a full load; reading one table entry keeps it
        // from being optimised away.
        NearestNeighbour::TNemtor model(dir);
        benchmark::DoNotOptimize(model.tables().stack_dg.at(0, 0));
    }
}
BENCHMARK(BM_LoadMfoldDirectory)->Unit(benchmark::kMillisecond);

}  // namespace
