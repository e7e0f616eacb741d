// marquon over MPI ranks. Every rank reads the options and the alignment; the columns of a run
// under the hypergeometric null are shared out (column i to rank i mod size), each rank scoring
// its own with its threads; rank 0 gathers the results, chooses the cut-off and writes the
// report and files, byte for byte those of a single-process run with the same seed. The other
// ranks write nothing. A run under the uniform null (one stream) is scored whole by every rank.
#include <mpi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "driver/column_scorer.h"
#include "driver/marquon_main.h"

namespace {

// Ends MPI on every way out of the program, also after an error has ended the run.
void finalize_mpi() {
    int finalized = 0;
    MPI_Finalized(&finalized);
    if (!finalized) MPI_Finalize();
}

// A stream buffer that takes everything and keeps nothing.
class TNullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
};

// Appends the bytes of a value.
template <typename T>
void put(std::vector<char>& bytes, const T& value) {
    const char* p = reinterpret_cast<const char*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

// Reads a value at `at`, moving on.
template <typename T>
T take(const std::vector<char>& bytes, std::size_t& at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return value;
}

// One column's results in transit: index, state, statistic, p-value, table count, supergroups,
// error text.
void pack(std::vector<char>& bytes, unsigned i, const TColumnOutcome& outcome,
          const AlnColInfo& column) {
    put(bytes, std::uint32_t{i});
    put(bytes, static_cast<std::int32_t>(outcome.state));
    put(bytes, column.statistic());
    put(bytes, column.p_value());
    put(bytes, std::uint32_t{column.tables()});
    put(bytes, static_cast<std::uint32_t>(column.supergroups().size()));
    for (int g : column.supergroups()) put(bytes, static_cast<std::int32_t>(g));
    put(bytes, static_cast<std::uint32_t>(outcome.error.size()));
    bytes.insert(bytes.end(), outcome.error.begin(), outcome.error.end());
}

// Stores the packed results of other ranks in the column records and outcomes.
void unpack(const std::vector<char>& bytes, const MultiAlign& align,
            std::vector<TColumnOutcome>& outcomes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto i = take<std::uint32_t>(bytes, at);
        TColumnOutcome& outcome = outcomes.at(i);
        outcome.state = static_cast<TColumnOutcome::State>(take<std::int32_t>(bytes, at));
        AlnColInfo& column = *align.column(i);
        const auto statistic = take<double>(bytes, at);
        const auto pvalue = take<double>(bytes, at);
        const auto tables = take<std::uint32_t>(bytes, at);
        std::vector<int> supergroups(take<std::uint32_t>(bytes, at));
        for (int& g : supergroups) g = take<std::int32_t>(bytes, at);
        const auto length = take<std::uint32_t>(bytes, at);
        outcome.error.assign(bytes.data() + at, length);
        at += length;
        if (outcome.state != TColumnOutcome::Scored) continue;
        column.set_statistic(statistic);
        column.set_p_value(pvalue);
        column.set_tables(tables);
        if (!supergroups.empty()) column.set_supergroups(supergroups);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    MPI_Init(&argc, &argv);
    std::atexit(finalize_mpi);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);

    TNullBuffer discard;
    TRunHooks hooks;
    if (rank != 0) {
        std::cout.rdbuf(&discard);
        std::cerr.rdbuf(&discard);
        hooks.writes_files = false;
    }
    hooks.score_all = [rank, size](const MultiAlign& align, const TScoringSettings& scoring,
                                   const std::vector<ITableSampler*>& samplers, bool shardable,
                                   const TColumnDone& done) {
        if (!shardable || size == 1) {
            score_columns(align, scoring, samplers, {}, done);
            return;
        }
        const unsigned length = align.length();
        std::vector<bool> mine(length);
        for (unsigned i = 0; i < length; ++i) mine[i] = static_cast<int>(i % size) == rank;
        std::vector<TColumnOutcome> outcomes = score_columns(align, scoring, samplers, mine, {});

        std::vector<char> bytes;
        for (unsigned i = 0; i < length; ++i)
            if (mine[i] && outcomes[i].state != TColumnOutcome::Skipped)
                pack(bytes, i, outcomes[i], *align.column(i));
        int count = static_cast<int>(bytes.size());
        std::vector<int> counts(rank == 0 ? size : 0), offsets(rank == 0 ? size : 0);
        MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
        std::vector<char> all;
        if (rank == 0) {
            int total = 0;
            for (int r = 0; r < size; ++r) {
                offsets[r] = total;
                total += counts[r];
            }
            all.resize(static_cast<std::size_t>(total));
        }
        MPI_Gatherv(bytes.data(), count, MPI_CHAR, all.data(), counts.data(), offsets.data(),
                    MPI_CHAR, 0, MPI_COMM_WORLD);
        if (rank != 0) return;  // the report is rank 0's
        unpack(all, align, outcomes);
        for (unsigned i = 0; i < length; ++i) done(i, outcomes[i]);
    };
    return marquon_main(argc, argv, hooks);
}
