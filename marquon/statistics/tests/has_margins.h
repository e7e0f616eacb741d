#pragma once
// Checks that a random table keeps the margins it was drawn with.

#include <string>
#include <vector>

#include <gtest/gtest.h>

// Success when the rows x cols row-major cells sum to the given row and column margins.
inline ::testing::AssertionResult has_margins(const std::vector<float>& cells, unsigned rows,
                                              unsigned cols, const int* row_margins,
                                              const int* col_margins) {
    for (unsigned r = 0; r < rows; ++r) {
        float sum = 0;
        for (unsigned c = 0; c < cols; ++c) sum += cells[r * cols + c];
        if (sum != static_cast<float>(row_margins[r]))
            return ::testing::AssertionFailure() << "row " << r << " sums to " << sum;
    }
    for (unsigned c = 0; c < cols; ++c) {
        float sum = 0;
        for (unsigned r = 0; r < rows; ++r) sum += cells[r * cols + c];
        if (sum != static_cast<float>(col_margins[c]))
            return ::testing::AssertionFailure() << "column " << c << " sums to " << sum;
    }
    return ::testing::AssertionSuccess();
}
