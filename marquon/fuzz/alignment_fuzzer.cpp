// Arbitrary bytes through the grouped-alignment reader, then every column it yields through its
// contingency table, both pseudocount schemes, both measures, the tree and a few random tables.
// The reader may refuse the input (EFatalError) and a column may fail (EColumnError); anything
// else, a sanitizer report or a broken invariant is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/multi_align.h"
#include "common/errors.h"
#include "statistics/measures.h"
#include "statistics/pseudocounts.h"
#include "statistics/random.h"
#include "statistics/significance.h"

namespace {

// Work per input stays small so that the fuzzer runs many inputs a second.
constexpr unsigned kMaxColumns = 64;
constexpr unsigned kTables = 8;

void require(bool condition) {
    if (!condition) std::abort();
}

// Sum of n margins.
long long total(const std::vector<int>& margins) {
    long long sum = 0;
    for (int m : margins) sum += m;
    return sum;
}

// The statistic of a table with pseudocounts, filling supergroups when it is not empty.
using Statistic = std::function<float(const ColumnTable&, std::vector<int>&)>;

// Observed statistic and p-value of one column against a few random tables of its margins.
void score(const ColumnTable& raw, const IPseudocounts& pseudocounts, const Statistic& statistic,
           std::size_t groups, ITableSampler& sampler) {
    const unsigned rows = raw.rows(), cols = raw.cols();
    std::vector<int> row_margins(rows), col_margins(cols);
    raw.row_margins(row_margins.data());
    raw.col_margins(col_margins.data());
    require(total(row_margins) == total(col_margins));

    ColumnTable table = raw;
    std::vector<int> supergroups(groups, 0), none;
    pseudocounts(rows, cols, table.cells());
    const double observed = static_cast<float>(statistic(table, supergroups));
    for (int s : supergroups) require(s >= -1 && s < static_cast<int>(groups));

    ColumnTable random_table = raw;
    std::vector<double> samples(kTables);
    for (double& sample : samples) {
        sampler.fill(rows, cols, row_margins.data(), col_margins.data(), random_table.cells());
        std::vector<int> filled_rows(rows), filled_cols(cols);
        random_table.row_margins(filled_rows.data());
        random_table.col_margins(filled_cols.data());
        require(filled_rows == row_margins && filled_cols == col_margins);
        pseudocounts(rows, cols, random_table.cells());
        sample = static_cast<float>(statistic(random_table, none));
    }
    AlnColInfo column(0);
    set_statistics(column, observed, samples.data(), kTables);
    require(std::isnan(column.p_value()) || (column.p_value() >= 0.0 && column.p_value() <= 1.0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream warnings;
    try {
        const MultiAlign align(in, "fuzz input", warnings);
        require(align.length() > 0);
        const std::size_t groups = static_cast<std::size_t>(align.group_count());
        TUniformSampler sampler;
        const MMutInfo mutinfo;
        const MLambdaMax lambda_max;
        const Statistic mutual_information = [&](const ColumnTable& t, std::vector<int>&) {
            return mutinfo(t.rows(), t.cols(), t.cells());
        };
        const Statistic tree = [&](const ColumnTable& t, std::vector<int>& sg) {
            return tree_lambda_max(t, lambda_max, sg);
        };
        const Simple_PsCounts simple;
        const PowCol_PsCounts power;
        for (unsigned i = 0; i < align.length() && i < kMaxColumns; ++i) {
            const AlnColInfo* column = align.column(i);
            require(column != nullptr);
            const ColumnTable table = align.column_table(i);
            require(table.rows() <= 5 && table.cols() <= groups);
            for (float cell : table.cells()) require(cell >= 0.0f);
            if (table.rows() <= 1 || table.cols() <= 1) continue;
            sampler.start_column(i);
            try {
                score(table, simple, mutual_information, groups, sampler);
            } catch (const EColumnError&) {
            }
            try {
                score(table, power, tree, groups, sampler);
            } catch (const EColumnError&) {
            }
        }
    } catch (const EFatalError&) {
        // Refused input: a message for the user, not a finding.
    }
    return 0;
}
