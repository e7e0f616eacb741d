// Folding speed of one strand: a 30-mer primer-sized strand and a 200-mer, each a hairpin-forming
// strand and a random one (the targets: 30-mer within 50 us, 200-mer within 50 ms on one core).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bench_support.h"
#include "fold/fold.h"

namespace {

using namespace NearestNeighbour;

// n random letters from a fixed seed.
std::string random_strand(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> base(0, 3);
    std::string s(static_cast<std::size_t>(n), 'a');
    for (char& c : s) c = "acgt"[base(gen)];
    return s;
}

void fold_bench(benchmark::State& state, const std::string& s) {
    const TNemtor& model = shipped_model();
    for (auto _ : state) {
        const TFoldResult f = fold_strand(model, s.data(), s.size(), 0.0);
        benchmark::DoNotOptimize(f);
    }
}

void BM_Fold30Hairpin(benchmark::State& state) {
    fold_bench(state, "gcgcatgcaagcttttgcttgcatgcgcat");
}
void BM_Fold30Random(benchmark::State& state) { fold_bench(state, random_strand(30, 30)); }
void BM_Fold200Random(benchmark::State& state) { fold_bench(state, random_strand(200, 200)); }
void BM_Fold200Repeat(benchmark::State& state) {
    // a strand rich in possible pairs: every window complementary to many others
    std::string s;
    while (s.size() < 200) s += "gcatgc";
    s.resize(200);
    fold_bench(state, s);
}

}  // namespace

BENCHMARK(BM_Fold30Hairpin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fold30Random)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fold200Random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fold200Repeat)->Unit(benchmark::kMillisecond);
