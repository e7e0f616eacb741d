#pragma once
// Pseudocount schemes added in place to a table's cells before it is measured.

#include <vector>

#include "common/errors.h"

// A pseudocount scheme for rows x cols row-major cells.
class IPseudocounts {
  public:
    // Adds the pseudocounts to the cells in place; may throw EColumnError.
    virtual void operator()(unsigned rows, unsigned cols, std::vector<float>& cells) const = 0;
    virtual ~IPseudocounts() = default;
};

// Adds 1 to every cell (model "mutinfo").
class Simple_PsCounts : public IPseudocounts {
  public:
    // Adds 1 to each of the rows*cols cells.
    void operator()(unsigned rows, unsigned cols, std::vector<float>& cells) const override;
};

// Adds 1/n^(1/rows) to each cell of a group column holding n whole counts (model "lambdam").
// It remembers the values computed for the last row count (random tables keep their column
// margins, so the same few counts come back table after table): one object per thread.
class PowCol_PsCounts : public IPseudocounts {
  public:
    // Throws EColumnError for a column whose integer content is 0.
    void operator()(unsigned rows, unsigned cols, std::vector<float>& cells) const override;

  private:
    static constexpr unsigned kCounts = 4096;  // counts remembered: 0 to kCounts-1
    mutable unsigned memo_rows_ = 0;           // row count the memo holds values for
    mutable std::vector<float> memo_;          // value by whole count n, 0 while not computed
};
