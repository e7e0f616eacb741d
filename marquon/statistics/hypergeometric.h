#pragma once
// Random tables of fixed margins from the hypergeometric (Fisher) null distribution.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "statistics/philox.h"
#include "statistics/random.h"

// Patefield's algorithm (Applied Statistics AS 159): the cells are drawn one by one, each from
// its hypergeometric distribution given the cells before it, by inversion outward from its
// mode; the last row and the last column follow from the margins. The cost grows with the
// number of cells, not with the table's total. Holds a log-factorial table and its workspace.
class TPatefield {
  public:
    // A sampler with no workspace yet (it grows to the largest table met).
    TPatefield() = default;

    // Fills rows x cols row-major cells (resized when short) with a random table having exactly
    // the given non-negative margins (of equal totals), drawing from `random`.
    void fill(unsigned rows, unsigned cols, const int* row_margins, const int* col_margins,
              std::vector<float>& cells, TPhilox& random);
    // One value of the hypergeometric distribution: marked items among `draws` items taken from
    // `total` items of which `marked` are marked (draws, marked <= total); no value is drawn
    // from `random` when the outcome is certain.
    int draw_cell(int draws, int marked, int total, TPhilox& random);

  private:
    // Extends the log-factorial and reciprocal tables to n when they are shorter.
    void reserve_total(int n) {
        if (log_factorial_.size() <= static_cast<std::size_t>(n)) grow_tables(n);
    }
    // Extends the log-factorial and reciprocal tables to n.
    void grow_tables(int n);
    // Largest number of draws whose probability of none is taken as a product.
    static constexpr int kProductDraws = 8;
    // True when the margins are those of the last table (its filling order still holds).
    bool same_margins(unsigned rows, unsigned cols, const int* row_margins,
                      const int* col_margins) const;
    // Chooses the filling order of rows and columns for these margins.
    void order(unsigned rows, unsigned cols, const int* row_margins, const int* col_margins);

    std::vector<double> log_factorial_;  // log(k!) for k = 0 .. largest total met
    std::vector<double> reciprocal_;     // 1/k for k = 1 .. largest total met
    std::vector<int> margins_;           // row then column margins of the last table
    std::vector<unsigned> row_order_, col_order_;
    std::vector<int> col_left_;
};

// The calibrated null: tables from the hypergeometric distribution by Patefield's algorithm,
// each column drawing from its own stream (seed, column index), so that a column's tables do
// not depend on which thread or process scores it, nor on the columns scored before it.
class THypergeometricSampler : public ITableSampler {
  public:
    // Seed used when none is given.
    static constexpr std::uint64_t kDefaultSeed = 1;

    // A sampler of the streams of `seed`.
    explicit THypergeometricSampler(std::uint64_t seed) : seed_(seed), random_(seed, 0) {}

    // Moves to the stream of the column, at its first value.
    void start_column(unsigned column) override { random_.restart(seed_, column); }
    // One random table with the margins; EFatalError for an empty shape, a negative margin or
    // margins of unequal totals.
    void fill(unsigned rows, unsigned cols, const int* row_margins, const int* col_margins,
              std::vector<float>& cells) override;

  private:
    std::uint64_t seed_;
    TPhilox random_;
    TPatefield patefield_;
};
