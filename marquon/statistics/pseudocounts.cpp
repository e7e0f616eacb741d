/*
 * Adds pseudocounts in place to a row-major rows x cols table: either one to every cell, or, per
 * column, 1/n^(1/rows), where n is the column's whole count, memoized by count for the current row
 * count.
 */
#include "statistics/pseudocounts.h"

#include <cmath>

namespace {

// 1/n^(1/rows) as the scheme rounds it: the root to single precision, then its reciprocal.
float root_pseudocount(unsigned n, float exponent) {
    const float root =
        static_cast<float>(std::pow(static_cast<double>(n), static_cast<double>(exponent)));
    return 1.0f / root;
}

}  // namespace

void Simple_PsCounts::operator()(unsigned rows, unsigned cols, std::vector<float>& cells) const {
    const std::size_t n = static_cast<std::size_t>(rows) * cols;
    for (std::size_t i = 0; i < n; ++i) cells[i] += 1.0f;
}

void PowCol_PsCounts::operator()(unsigned rows, unsigned cols, std::vector<float>& cells) const {
    const float exponent = 1.0f / static_cast<float>(rows);  // the rows-th root
    // The exponent depends on rows, so the memo is cleared whenever the row count changes.
    if (memo_rows_ != rows) {
        memo_rows_ = rows;
        memo_.assign(kCounts, 0.0f);
    }
    for (unsigned c = 0; c < cols; ++c) {
        unsigned n = 0;  // whole sequences in this group column
        // Each cell is truncated to an integer before summing, so fractional parts never add to n.
        for (unsigned r = 0; r < rows; ++r) n += static_cast<unsigned>(cells[r * cols + c]);
        if (rows == 0 || n == 0)
            throw EColumnError(
                "PowCol_PsCounts::operator(,float* mtx) Matrix - 'mtx' has nullable column!");
        float pseudocount;
        if (n < kCounts) {
            float& known = memo_[n];
            // 0 marks an uncomputed entry; rows = 2 and n = 4 give 1/pow(4, 0.5) = 0.5.
            if (known == 0.0f) known = root_pseudocount(n, exponent);
            pseudocount = known;
        } else {
            pseudocount = root_pseudocount(n, exponent);
        }
        for (unsigned r = 0; r < rows; ++r) cells[r * cols + c] += pseudocount;
    }
}
