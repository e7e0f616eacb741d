// Reader and measure speeds: the reader runs once per run, the measures 10001 times per column.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "alignment/multi_align.h"
#include "statistics/hypergeometric.h"
#include "statistics/measures.h"
#include "statistics/pseudocounts.h"
#include "statistics/random.h"

namespace {

// Writes a seeded grouped alignment (10 groups, 60 letters a line) once and returns its path.
const std::string& alignment_file(int sequences, int columns) {
    static std::string path;
    if (!path.empty()) return path;
    path =
        "/tmp/marquon_bench_" + std::to_string(sequences) + "x" + std::to_string(columns) + ".aln";
    std::mt19937 gen(7);
    const int groups = 10;
    std::vector<std::string> ancestors(groups);
    for (std::string& a : ancestors)
        for (int i = 0; i < columns; ++i) a.push_back("ACGT"[gen() % 4]);
    std::ofstream out(path);
    out << "Benchmark alignment\n";
    for (int g = 0; g < groups; ++g) {
        out << "=Group " << g + 1 << "\n";
        for (int s = 0; s < sequences / groups; ++s) {
            out << ">seq_" << g << "_" << s << "\n";
            const int lead = static_cast<int>(gen() % 5), tail = static_cast<int>(gen() % 5);
            for (int i = 0; i < columns; ++i) {
                char c = ancestors[g][i];
                const unsigned roll = gen() % 1000;
                if (i < lead || i >= columns - tail || roll < 3)
                    c = '-';
                else if (roll < 23)
                    c = "ACGT"[gen() % 4];
                else if (roll < 24)
                    c = "RYKMSWN"[gen() % 7];
                out << c;
                if (i % 60 == 59) out << '\n';
            }
            out << '\n';
        }
    }
    return path;
}

void BM_ReadAlignment(benchmark::State& state) {
    const std::string& path = alignment_file(3000, 1500);
    for (auto _ : state) {
        MultiAlign aln(path);
        benchmark::DoNotOptimize(aln.length());
    }
    state.SetLabel("3000 sequences x 1500 columns");
}
BENCHMARK(BM_ReadAlignment)->Unit(benchmark::kMillisecond);

// A 5-row x 10-group table of counts with the run's pseudocounts added.
std::vector<float> random_table(unsigned rows, unsigned cols, const IPseudocounts& pseudocounts) {
    std::mt19937 gen(11);
    std::vector<float> cells(rows * cols);
    for (float& x : cells) x = static_cast<float>(gen() % 30);
    for (unsigned c = 0; c < cols; ++c) cells[c] += 1;  // no empty group
    pseudocounts(rows, cols, cells);
    return cells;
}

void BM_TreeLambdaMax(benchmark::State& state) {
    const unsigned rows = 5, cols = 10;
    const std::vector<float> cells = random_table(rows, cols, PowCol_PsCounts());
    const char labels[] = "acgt-";
    const unsigned groups[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const ColumnTable table(rows, cols, cells.data(), labels, groups);
    const MLambdaMax measure;
    std::vector<int> supergroups;
    for (auto _ : state) benchmark::DoNotOptimize(tree_lambda_max(table, measure, supergroups));
    state.SetLabel("MLambdaMax, 5 rows x 10 groups");
}
BENCHMARK(BM_TreeLambdaMax);

// Trees over a cycle of 1024 random tables of one column's margins (the run's workload: every
// table different) with the "lambdam" pseudocounts; groups from the benchmark argument.
void BM_TreeLambdaMaxRandom(benchmark::State& state) {
    const unsigned rows = 5, cols = static_cast<unsigned>(state.range(0));
    const int row_margins[rows] = {20 * static_cast<int>(cols), 10 * static_cast<int>(cols),
                                   8 * static_cast<int>(cols), 8 * static_cast<int>(cols),
                                   4 * static_cast<int>(cols)};
    const std::vector<int> col_margins(cols, 50);
    const char labels[] = "acgt-";
    std::vector<unsigned> groups;
    for (unsigned c = 0; c < cols; ++c) groups.push_back(c);
    const PowCol_PsCounts pseudocounts;
    std::vector<ColumnTable> tables;
    std::vector<float> cells(rows * cols);
    TUniformSampler sampler;
    for (int t = 0; t < 1024; ++t) {
        sampler.fill(rows, cols, row_margins, col_margins.data(), cells);
        pseudocounts(rows, cols, cells);
        tables.emplace_back(rows, cols, cells.data(), labels, groups.data());
    }
    const MLambdaMax measure;
    std::vector<int> supergroups;
    std::size_t t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree_lambda_max(tables[t], measure, supergroups));
        t = (t + 1) & 1023;
    }
    state.SetLabel("MLambdaMax, 5 rows, random tables of 50 per group");
}
BENCHMARK(BM_TreeLambdaMaxRandom)->Arg(10)->Arg(20);

// The "lambdam" pseudocounts of one 5-row x 10-group table of whole counts.
void BM_PowColPsCounts(benchmark::State& state) {
    const unsigned rows = 5, cols = 10;
    std::mt19937 gen(11);
    std::vector<float> counts(rows * cols);
    for (float& x : counts) x = static_cast<float>(gen() % 30);
    for (unsigned c = 0; c < cols; ++c) counts[c] += 1;  // no empty group
    std::vector<float> cells(counts.size());
    const PowCol_PsCounts pseudocounts;
    for (auto _ : state) {
        cells = counts;
        pseudocounts(rows, cols, cells);
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetLabel("5 rows x 10 groups");
}
BENCHMARK(BM_PowColPsCounts);

void BM_MutInfo(benchmark::State& state) {
    const unsigned rows = 5, cols = 10;
    const std::vector<float> cells = random_table(rows, cols, Simple_PsCounts());
    const MMutInfo measure;
    for (auto _ : state) benchmark::DoNotOptimize(measure(rows, cols, cells));
    state.SetLabel("5 rows x 10 groups");
}
BENCHMARK(BM_MutInfo);

// One random table of fixed margins, 10 groups of 50 sequences: a column of mixed bases
// (5 rows: 180, 120, 100, 60, 40) or a conserved one (475 of one base, 9, 8 and 8 of the others).
void BM_RandMatrix(benchmark::State& state) {
    const bool conserved = state.range(0) == 1;
    const unsigned rows = conserved ? 4 : 5, cols = 10;
    const int mixed_rows[] = {180, 120, 100, 60, 40};
    const int conserved_rows[] = {475, 9, 8, 8};
    const int col_margins[cols] = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
    std::vector<float> cells(rows * cols);
    TUniformSampler sampler;
    for (auto _ : state) {
        sampler.fill(rows, cols, conserved ? conserved_rows : mixed_rows, col_margins, cells);
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["draw_steps_per_s"] = benchmark::Counter(
        500.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(conserved ? "conserved column, 4 rows x 10 groups, 500 sequences"
                             : "mixed column, 5 rows x 10 groups, 500 sequences");
}
BENCHMARK(BM_RandMatrix)->Arg(0)->Arg(1);

// One hypergeometric cell of variance about range(1) (n drawn from 4n with n marked), by
// inversion (range(0) = 1), by ratio of uniforms (2) or the cheaper of the two (0): where
// inversion stops paying.
void BM_HypergeometricCell(benchmark::State& state) {
    const auto way = static_cast<TPatefield::TCellDraw>(state.range(0));
    // variance = n (1/4)(3/4)(3n)/(4n - 1), about 9n/64
    const int n = static_cast<int>(static_cast<double>(state.range(1)) * 64.0 / 9.0 + 0.5);
    TPatefield sampler(TPatefield::TRowDraw::ByCells, way);
    TPhilox random(1, 0);
    long long sum = 0;
    for (auto _ : state) sum += sampler.draw_cell(n, n, 4 * n, random);
    benchmark::DoNotOptimize(sum);
    state.SetLabel(std::to_string(n) + " of " + std::to_string(4 * n));
}
BENCHMARK(BM_HypergeometricCell)
    ->ArgsProduct({{1, 2}, {4, 16, 25, 36, 49, 64, 100, 400, 2500}})
    ->Args({0, 36})
    ->Args({0, 2500});

// One random table of the hypergeometric null, 20 groups of range(1) / 20 sequences and five
// rows of 40, 30, 15, 10 and 5 %, its cells drawn the cheaper way (range(0) = 0) or all by
// inversion (1): the table's cost should not grow with the number of sequences.
void BM_HypergeometricTable(benchmark::State& state) {
    const auto way = static_cast<TPatefield::TCellDraw>(state.range(0));
    const int sequences = static_cast<int>(state.range(1));
    const unsigned rows = 5, cols = 20;
    const int row_margins[rows] = {sequences * 40 / 100, sequences * 30 / 100, sequences * 15 / 100,
                                   sequences * 10 / 100, sequences * 5 / 100};
    std::vector<int> col_margins(cols, sequences / 20);
    TPatefield sampler(TPatefield::TRowDraw::Cheaper, way);
    TPhilox random(1, 0);
    std::vector<float> cells(rows * cols);
    for (auto _ : state) {
        sampler.fill(rows, cols, row_margins, col_margins.data(), cells, random);
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetLabel(std::to_string(sequences) + " sequences, 5 rows x 20 groups");
}
BENCHMARK(BM_HypergeometricTable)->ArgsProduct({{0, 1}, {500, 3000, 20000, 200000}});

}  // namespace
