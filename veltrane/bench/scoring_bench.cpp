// Duplex scoring speed: a 25-column perfect-match duplex with the doubtful-alignment test, long
// duplexes to show that scoring grows linearly with the number of columns, and the whole duplex
// computation (checks, scoring, realignment when doubtful) without the reaction object.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "duplex/duplex.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TNemtor.h"
#include "nemtor/TThermODyn.h"
#include "nemtor/padded_strands.h"

namespace {

using namespace NearestNeighbour;

// A perfect-match duplex of n columns cut from a fixed mixed sequence (two distinct strings).
TPaddedStrands perfect(int n) {
    const std::string motif = "gcattgcacgtagctacgatcgtta";
    std::string s;
    while (static_cast<int>(s.size()) < n) s += motif;
    s.resize(static_cast<std::size_t>(n));
    return TPaddedStrands(s, s);
}

// Score plus doubtful-alignment test of a 25-column perfect-match duplex (two distinct strings).
void BM_ScorePerfectMatch25(benchmark::State& state) {
    const TNemtor& model = shipped_model();
    const TPaddedStrands d = perfect(25);
    std::vector<TNemMessageInfo> messages;
    messages.reserve(16);
    for (auto _ : state) {
        messages.clear();
        TThermODyn thermo(model);
        const TdGdH r = score_duplex(d.s1(), d.s2(), 25, thermo, messages);
        int count = 0;
        const bool doubtful = alignment_doubtful(d.s1(), d.s2(), 25, model, count);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(doubtful);
    }
}
BENCHMARK(BM_ScorePerfectMatch25);

// Scoring alone over n columns with a mismatch every 10 columns (1x1 loops inside the helix).
void BM_ScoreLong(benchmark::State& state) {
    const TNemtor& model = shipped_model();
    const int n = static_cast<int>(state.range(0));
    TPaddedStrands d = perfect(n);
    for (int i = 5; i < n; i += 10) d.s2()[i] = d.s2()[i] == 'a' ? 'c' : 'a';
    std::vector<TNemMessageInfo> messages;
    for (auto _ : state) {
        messages.clear();
        TThermODyn thermo(model);
        benchmark::DoNotOptimize(score_duplex(d.s1(), d.s2(), n, thermo, messages));
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ScoreLong)->RangeMultiplier(2)->Range(125, 1000)->Complexity(benchmark::oN);

// The whole computation of one duplex as the reaction object runs it: a 25-column perfect match,
// and strand 2 lacking one letter with its gap written one column off (doubtful: realigned).
void BM_ComputeDuplex25(benchmark::State& state) {
    const TNemtor& model = shipped_model();
    const std::string s1 = "gcattgcacgtagctacgatcgtta";
    const std::string s2 = state.range(0) == 0 ? s1 : "gcattgcacga-gctacgatcgtta";
    TDuplexResult out;
    for (auto _ : state) {
        compute_duplex(model, s1.data(), s2.data(), 25, out);
        benchmark::DoNotOptimize(out.value.dG);
    }
}
BENCHMARK(BM_ComputeDuplex25)->Arg(0)->Arg(1);

}  // namespace
