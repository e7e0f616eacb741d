#include "statistics/pseudocounts.h"

#include <cmath>

void Simple_PsCounts::operator()(unsigned rows, unsigned cols, std::vector<float>& cells) const {
    const std::size_t n = static_cast<std::size_t>(rows) * cols;
    for (std::size_t i = 0; i < n; ++i) cells[i] += 1.0f;
}

void PowCol_PsCounts::operator()(unsigned rows, unsigned cols, std::vector<float>& cells) const {
    const float exponent = 1.0f / static_cast<float>(rows);  // the rows-th root
    for (unsigned c = 0; c < cols; ++c) {
        unsigned n = 0;  // whole sequences in this group column
        for (unsigned r = 0; r < rows; ++r) n += static_cast<unsigned>(cells[r * cols + c]);
        if (rows == 0 || n == 0)
            throw EColumnError(
                "PowCol_PsCounts::operator(,float* mtx) Matrix - 'mtx' has nullable column!");
        const float root =
            static_cast<float>(std::pow(static_cast<double>(n), static_cast<double>(exponent)));
        const float pseudocount = 1.0f / root;
        for (unsigned r = 0; r < rows; ++r) cells[r * cols + c] += pseudocount;
    }
}
