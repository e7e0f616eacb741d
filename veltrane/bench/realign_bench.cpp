// Realigning doubtful duplexes with the shipped energy data: a short primer-sized duplex and a
// 1000-column duplex (the longest input the reaction accepts).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_support.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TNemtor.h"
#include "nemtor/padded_strands.h"
#include "realign/TReAlign.h"

namespace {

using NearestNeighbour::TPaddedStrands;

// A duplex of `columns` columns in which, every `spacing` columns, strand 2 lacks one letter
// and the gap is written two columns too late (two mismatch columns before it). The letters are
// random, or the repeated `unit` when one is given (a low-complexity duplex, where helices on
// neighbouring diagonals overlap over long stretches).
TPaddedStrands misplaced_bulges(int columns, int spacing, const std::string& unit = "") {
    std::uint32_t state = 12345u;
    std::size_t at = 0;
    const auto next_base = [&state, &at, &unit] {
        if (!unit.empty()) return unit[at++ % unit.size()];
        state = state * 1664525u + 1013904223u;
        return "acgt"[(state >> 16) & 3u];
    };
    std::string s1, s2;
    while (static_cast<int>(s1.size()) + spacing <= columns) {
        std::string block;
        for (int k = 0; k < spacing + 1; ++k) block += next_base();
        const int p = spacing / 2;
        // strand 1 keeps every letter of the block but the last; strand 2 drops letter p
        s1 += block.substr(0, spacing);
        s2 += block.substr(0, p) + block.substr(p + 1, 2) + "-" +
              block.substr(p + 3, spacing - p - 3);
    }
    while (static_cast<int>(s1.size()) < columns) {
        const char c = next_base();
        s1 += c;
        s2 += c;
    }
    return TPaddedStrands(s1, s2);
}

void run_realign(benchmark::State& state, const TPaddedStrands& d) {
    const NearestNeighbour::TNemtor& model = shipped_model();
    std::vector<char> o1(2 * d.columns() + 2), o2(2 * d.columns() + 2);
    std::vector<NearestNeighbour::TNemMessageInfo> list;
    for (auto _ : state) {
        ReAlignment::TReAlign r(d.s1(), d.s2(), d.columns(), model, 3);
        benchmark::DoNotOptimize(r.total_weight().dG);
        r.get_alignment(o1.data(), o2.data(), static_cast<int>(o1.size()));
        r.get_messages(list);
        benchmark::ClobberMemory();
    }
}

void BM_Realign30Columns(benchmark::State& state) {
    // one helix, a misplaced one-letter gap, one helix
    run_realign(state,
                TPaddedStrands("gcatgcatcgatgacagtcagtcgatgcag", "gcatgcatcgat-gcagtcagtcgatgcag"));
}
BENCHMARK(BM_Realign30Columns)->Unit(benchmark::kMicrosecond);

void BM_Realign1000Columns(benchmark::State& state) {
    run_realign(state, misplaced_bulges(1000, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Realign1000Columns)->Arg(50)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_Realign1000ColumnsRepeat(benchmark::State& state) {
    const char* units[] = {"a", "ac", "aac"};
    run_realign(state, misplaced_bulges(1000, 20, units[state.range(0)]));
}
// poly-A, (AC)n and (AAC)n
BENCHMARK(BM_Realign1000ColumnsRepeat)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
