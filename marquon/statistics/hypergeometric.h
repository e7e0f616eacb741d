#pragma once
// Random tables of fixed margins from the hypergeometric (Fisher) null distribution.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "statistics/philox.h"
#include "statistics/random.h"

// Patefield's algorithm (Applied Statistics AS 159): the rows are filled one by one, each from
// its multivariate hypergeometric distribution given the rows before it; the last row follows
// from the margins. A row is drawn cell by cell, each cell from its hypergeometric distribution
// given the cells before it (the last cell follows from the row margin): by inversion outward
// from its mode when the cell's spread is small, otherwise by ratio of uniforms in constant
// expected time. When the row holds fewer items than its cells would cost, its items are dealt
// one by one among the items the columns have left instead. A table's cost thus does not grow
// with its total. Holds a log-factorial table and its workspace.
class TPatefield {
  public:
    // How the rows are drawn: the cheaper way per row, or always one way (for the tests).
    enum class TRowDraw { Cheaper, ByCells, ByItems };
    // How a cell is drawn: the cheaper way for its spread, or always one way (for the tests).
    enum class TCellDraw { Cheaper, Inversion, RatioOfUniforms };

    // A sampler with no workspace yet (it grows to the largest table met).
    explicit TPatefield(TRowDraw row_draw = TRowDraw::Cheaper,
                        TCellDraw cell_draw = TCellDraw::Cheaper)
        : row_draw_(row_draw), cell_draw_(cell_draw) {}

    // Fills rows x cols row-major cells (resized when short) with a random table having exactly
    // the given non-negative margins (of equal totals), drawing from `random`.
    void fill(unsigned rows, unsigned cols, const int* row_margins, const int* col_margins,
              std::vector<float>& cells, TPhilox& random);
    // One value of the hypergeometric distribution: marked items among `draws` items taken from
    // `total` items of which `marked` are marked (draws, marked <= total); no value is drawn
    // from `random` when the outcome is certain.
    int draw_cell(int draws, int marked, int total, TPhilox& random);
    // Hat of the ratio-of-uniforms draw of a cell (draws and marked at most half the total):
    // the draw takes floor(centre + v / u) for (u, v) uniform on 0 < u <= 1, |v| <= width / 2,
    // and accepts it with probability P(k) / P(mode); exact when every k of the support has
    // max(|k - centre|, |k + 1 - centre|) sqrt(P(k) / P(mode)) <= width / 2.
    struct TRatioHat {
        double centre, width;
        int mode;
    };
    // The hat of a cell.
    static TRatioHat ratio_hat(int draws, int marked, int total);
    // A value uniform on 0 .. n-1 (1 <= n <= 2^31), exactly (multiply-shift with rejection).
    static std::uint32_t draw_below(std::uint32_t n, TPhilox& random) {
        // floor(x n / 2^32) is uniform once the products whose low word falls below 2^32 mod n
        // are rejected (each value of the result then has exactly floor(2^32 / n) preimages).
        std::uint64_t product = std::uint64_t{random.next32()} * n;
        if (static_cast<std::uint32_t>(product) < n) {
            const std::uint32_t reject = (0u - n) % n;  // 2^32 mod n
            while (static_cast<std::uint32_t>(product) < reject)
                product = std::uint64_t{random.next32()} * n;
        }
        return static_cast<std::uint32_t>(product >> 32);
    }

  private:
    // Extends the log-factorial and reciprocal tables to n when they are shorter.
    void reserve_total(int n) {
        if (log_factorial_.size() <= static_cast<std::size_t>(n)) grow_tables(n);
    }
    // Extends the log-factorial and reciprocal tables to n.
    void grow_tables(int n);
    // A cell by inversion outward from its mean (lo < hi: the bounds of its support).
    int invert_cell(int draws, int marked, int total, int lo, int hi, TPhilox& random);
    // A cell by ratio of uniforms (draws and marked at most half the total, both above zero).
    int ratio_cell(int draws, int marked, int total, TPhilox& random);
    // Variance above which a cell is drawn by ratio of uniforms rather than by inversion.
    static constexpr double kRatioVariance = 40.0;
    // Largest number of draws whose probability of none is taken as a product.
    static constexpr int kProductDraws = 8;
    // True when the margins are those of the last table (its filling order still holds).
    bool same_margins(unsigned rows, unsigned cols, const int* row_margins,
                      const int* col_margins) const;
    // Chooses the filling order of rows and columns for these margins.
    void order(unsigned rows, unsigned cols, const int* row_margins, const int* col_margins);
    // True when a row of `items` items over `cols` columns is cheaper to deal than to draw by
    // cells.
    bool deal(int items, unsigned cols) const;
    // Rows of at most this many items per column are dealt.
    static constexpr unsigned kItemsPerCell = 4;
    // Draws a row of `items` items cell by cell from the items the columns have left (`pool` in
    // all) into the row's `cols` cells (zero on entry).
    void row_by_cells(int items, int pool, unsigned cols, float* row, TPhilox& random);
    // The same by dealing the items one by one: each is taken uniformly from the `pool` items
    // not yet dealt at the front of items_ and swapped behind them (rows are dealt first).
    void row_by_items(int items, int pool, unsigned cols, float* row, TPhilox& random);

    TRowDraw row_draw_;
    TCellDraw cell_draw_;

    std::vector<double> log_factorial_;  // log(k!) for k = 0 .. largest total met
    std::vector<double> reciprocal_;     // 1/k for k = 1 .. largest total met
    std::vector<int> margins_;           // row then column margins of the last table
    std::vector<unsigned> row_order_, col_order_;
    std::vector<int> col_left_;
    std::vector<int> before_;      // col_left_ before the row being dealt
    std::vector<unsigned> items_;  // one entry per item: its column's place in col_order_
    std::vector<unsigned> picks_;  // places of items_ swapped while dealing, to be swapped back
    unsigned dealt_ = 0;           // items dealt in the table being drawn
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
