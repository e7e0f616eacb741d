#pragma once
// Contingency-table measures (mutual information, lambda-max) and the tree lambda-max method.

#include <cstddef>
#include <vector>

#include "alignment/column_table.h"
#include "common/errors.h"

// A measure of how well a bases-by-groups table separates the groups; throws EColumnError.
class ITableMeasure {
  public:
    // Measure of a rows x cols table of row-major cells.
    virtual float operator()(unsigned rows, unsigned cols,
                             const std::vector<float>& cells) const = 0;
    // Measure of the table whose columns are the listed columns (rows from the first one).
    virtual float operator()(const std::vector<Column*>& columns) const = 0;
    // Measure of the two-column table formed by a and b.
    virtual float operator()(const Column& a, const Column& b) const = 0;
    virtual ~ITableMeasure() = default;
};

// Mutual information between characters and groups (natural logarithm); needs no zero cell.
class MMutInfo : public ITableMeasure {
  public:
    // Whole numbers below this have their logarithm looked up (the cells of random tables with
    // a pseudocount of 1); the table holds exactly what std::log gives, so results are the same.
    static constexpr unsigned kLoggedWholes = 4096;

    // A measure with its table of logarithms.
    MMutInfo();
    // Mutual information of a table; every cell must be positive.
    float operator()(unsigned rows, unsigned cols, const std::vector<float>& cells) const override;
    // Mutual information of the table formed by the columns (at least two).
    float operator()(const std::vector<Column*>& columns) const override;
    // Mutual information of the pair a, b.
    float operator()(const Column& a, const Column& b) const override;

  private:
    std::vector<float> log_whole_;  // log(k) for k = 0 .. kLoggedWholes-1 (entry 0 unused)
};

// Mutual information in double precision of tables of whole-number counts plus a pseudocount of
// 1 per cell, all with the same margins (the random tables of one column): with x = count + 1,
// row sums R, column sums C and total T, it is (sum x ln x - sum R ln R - sum C ln C + T ln T) / T,
// of which only the first sum changes from table to table and is looked up per cell.
class MWholeMutInfo {
  public:
    // Sets the margins of the counts (a rows x cols table, margins of equal totals).
    void set_margins(unsigned rows, unsigned cols, const int* row_margins, const int* col_margins);
    // Mutual information of rows x cols row-major whole-number counts having those margins.
    double operator()(const std::vector<float>& counts) const;
    // Mutual information in double precision of any table of positive cells (such as an observed
    // column with its pseudocounts), in the same form, for comparison with the values above.
    static double of_cells(unsigned rows, unsigned cols, const std::vector<float>& cells);

  private:
    std::vector<double> x_log_x_;  // k ln k for k = 0 .. largest count + 1
    std::size_t cells_ = 0;        // rows x cols
    double constant_ = 0.0;        // T ln T - sum R ln R - sum C ln C
    double total_ = 1.0;           // T
};

// Lambda-max: (sum over rows of the largest conditional frequency - 1) / (columns - 1).
// Final: the tree below computes with this measure's own arithmetic.
class MLambdaMax final : public ITableMeasure {
  public:
    // Lambda-max of a table; every column sum must be non-zero.
    float operator()(unsigned rows, unsigned cols, const std::vector<float>& cells) const override;
    // Lambda-max of the columns (at least two), using their stored totals.
    float operator()(const std::vector<Column*>& columns) const override;
    // Lambda-max of the pair a, b.
    float operator()(const Column& a, const Column& b) const override;
};

// Best lambda-max over the levels of the average-linkage tree of the table's groups (0 for a
// table of fewer than two rows or groups); when supergroups is not empty, leaves in it each
// group's supergroup at the best level (-1 for absent groups). EColumnError for an empty group.
float tree_lambda_max(const ColumnTable& table, const MLambdaMax& measure,
                      std::vector<int>& supergroups);
