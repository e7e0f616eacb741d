// The dimer search: a primer against a primer, a primer against a 1,000-letter target, a long
// pair, and the whole search with its writing and scoring (as the batch runs it).
#include <benchmark/benchmark.h>

#include <random>
#include <utility>
#include <vector>
#include <string>

#include "bench_support.h"
#include "dimer/dimer.h"

using NearestNeighbour::TDimer;
using NearestNeighbour::TDimerMode;
using NearestNeighbour::TDimerSearch;

namespace {

// A random strand of n letters a c g t from the generator.
std::string random_strand(std::mt19937& gen, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += "acgt"[gen() % 4];
    return s;
}

// The least dG alone for n1 x n2 letters (fresh random pairs, cycled).
void search_lengths(benchmark::State& state, int n1, int n2, TDimerMode mode) {
    std::mt19937 gen(20);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int k = 0; k < 16; ++k) pairs.emplace_back(random_strand(gen, n1), random_strand(gen, n2));
    TDimerSearch search(shipped_model());
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& p = pairs[k++ % pairs.size()];
        benchmark::DoNotOptimize(search.min_dG(p.first, p.second, mode));
    }
}

void BM_Dimer20x20(benchmark::State& state) { search_lengths(state, 20, 20, TDimerMode::any); }
void BM_Dimer20x20End1(benchmark::State& state) { search_lengths(state, 20, 20, TDimerMode::end1); }
void BM_Dimer25x1000(benchmark::State& state) { search_lengths(state, 25, 1000, TDimerMode::any); }
void BM_Dimer200x200(benchmark::State& state) { search_lengths(state, 200, 200, TDimerMode::any); }

// The whole search of two 20-mers: input checks, tables, the pairing written and scored.
void BM_DimerWhole20x20(benchmark::State& state) {
    std::mt19937 gen(21);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int k = 0; k < 16; ++k) pairs.emplace_back(random_strand(gen, 20), random_strand(gen, 20));
    TDimerSearch search(shipped_model());
    TDimer out;
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& p = pairs[k++ % pairs.size()];
        search.search(p.first, p.second, TDimerMode::any, out);
        benchmark::DoNotOptimize(out.value.dG);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_Dimer20x20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dimer20x20End1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dimer25x1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dimer200x200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DimerWhole20x20)->Unit(benchmark::kMicrosecond);
