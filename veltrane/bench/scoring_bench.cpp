// Duplex scoring speed: a 25-column perfect-match duplex with the doubtful-alignment test, and
// long duplexes to show that scoring grows linearly with the number of columns.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TNemtor.h"
#include "nemtor/TThermODyn.h"

namespace {

using namespace NearestNeighbour;

// A strand of n columns cut from a fixed mixed sequence, NUL before and after.
std::string padded(int n) {
    const std::string motif = "gcattgcacgtagctacgatcgtta";
    std::string s(1, '\0');
    while (static_cast<int>(s.size()) < n + 1) s += motif;
    s.resize(n + 1);
    s.push_back('\0');
    return s;
}

// Score plus doubtful-alignment test of a 25-column perfect-match duplex (two distinct strings).
void BM_ScorePerfectMatch25(benchmark::State& state) {
    const TNemtor& model = shipped_model();
    const std::string a = padded(25), b = padded(25);
    std::vector<TNemMessageInfo> messages;
    messages.reserve(16);
    for (auto _ : state) {
        messages.clear();
        TThermODyn thermo(model);
        const TdGdH r = score_duplex(a.data() + 1, b.data() + 1, 25, thermo, messages);
        int count = 0;
        const bool doubtful = alignment_doubtful(a.data() + 1, b.data() + 1, 25, model, count);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(doubtful);
    }
}
BENCHMARK(BM_ScorePerfectMatch25);

// Scoring alone over n columns with a mismatch every 10 columns (1x1 loops inside the helix).
void BM_ScoreLong(benchmark::State& state) {
    const TNemtor& model = shipped_model();
    const int n = static_cast<int>(state.range(0));
    const std::string a = padded(n);
    std::string b = a;
    for (int i = 5; i < n; i += 10) b[i + 1] = b[i + 1] == 'a' ? 'c' : 'a';
    std::vector<TNemMessageInfo> messages;
    for (auto _ : state) {
        messages.clear();
        TThermODyn thermo(model);
        benchmark::DoNotOptimize(score_duplex(a.data() + 1, b.data() + 1, n, thermo, messages));
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ScoreLong)->RangeMultiplier(2)->Range(125, 1000)->Complexity(benchmark::oN);

}  // namespace
