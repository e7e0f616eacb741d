#include "statistics/hypergeometric.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "common/errors.h"

void TPatefield::grow_tables(int n) {
    const auto size = static_cast<std::size_t>(n) + 1;
    std::size_t k = log_factorial_.size();
    log_factorial_.resize(size);
    reciprocal_.resize(size);
    if (k == 0) {
        log_factorial_[0] = 0.0;
        reciprocal_[0] = 0.0;  // never used
        k = 1;
    }
    for (; k < size; ++k) {
        log_factorial_[k] = log_factorial_[k - 1] + std::log(static_cast<double>(k));
        reciprocal_[k] = 1.0 / static_cast<double>(k);
    }
}

int TPatefield::draw_cell(int draws, int marked, int total, TPhilox& random) {
    const int lo = std::max(0, draws + marked - total);
    const int hi = std::min(draws, marked);
    if (lo == hi) return lo;
    reserve_total(total);
    bool ratio = cell_draw_ == TCellDraw::RatioOfUniforms;
    if (cell_draw_ == TCellDraw::Cheaper) {
        // Inversion takes about as many steps as the standard deviation; ratio of uniforms a
        // constant number of trials of a few logarithm lookups each. The variance
        // draws marked (total - marked) (total - draws) / (total^2 (total - 1)) is compared
        // without its division, which would cost as much as a step.
        const double t = total;
        ratio = static_cast<double>(draws) * marked * static_cast<double>(total - marked) *
                    static_cast<double>(total - draws) >
                kRatioVariance * t * t * (t - 1.0);
    }
    if (!ratio) return invert_cell(draws, marked, total, lo, hi, random);
    // Drawn as the marked items among the smaller of the draws and the items left out, from the
    // smaller of the marked and unmarked kinds, so that the support starts at 0.
    const int few_draws = std::min(draws, total - draws);
    const int few_marked = std::min(marked, total - marked);
    int x = ratio_cell(few_draws, few_marked, total, random);
    if (few_marked < marked) x = few_draws - x;  // the unmarked items were counted
    if (few_draws < draws) x = marked - x;       // among the items left out
    return x;
}

TPatefield::TRatioHat TPatefield::ratio_hat(int draws, int marked, int total) {
    // Stadlober's table mountain (E. Stadlober, "The ratio of uniforms approach for generating
    // discrete random variates", J. Comput. Appl. Math. 31 (1990) 181-189; the hypergeometric
    // case in his 1989 report "Sampling from Poisson, binomial and hypergeometric distributions:
    // ratio of uniforms as a simple and fast alternative"): centre mean + 1/2, width
    // 2 sqrt(2/e) sqrt(variance + 1/2) + 3 - 2 sqrt(3/e), shown there to cover the Poisson,
    // binomial and hypergeometric distributions.
    constexpr double kWidthScale = 1.7155277699214135;  // 2 sqrt(2/e)
    constexpr double kWidthShift = 0.8989161620588988;  // 3 - 2 sqrt(3/e)
    const double share = static_cast<double>(marked) / total;
    const double variance = static_cast<double>(draws) * share * (1.0 - share) *
                            static_cast<double>(total - draws) / (total - 1.0);
    TRatioHat hat;
    hat.centre = static_cast<double>(draws) * share + 0.5;
    hat.width = kWidthScale * std::sqrt(variance + 0.5) + kWidthShift;
    hat.mode = static_cast<int>((static_cast<long long>(draws) + 1) * (marked + 1) /
                                (static_cast<long long>(total) + 2));
    return hat;
}

int TPatefield::ratio_cell(int draws, int marked, int total, TPhilox& random) {
    // A point (u, v) uniform under the hat gives k = floor(centre + v / u), accepted when
    // u^2 <= P(k) / P(mode): the accepted k follow the hypergeometric distribution exactly, after
    // a number of trials whose expectation is bounded whatever the total.
    const TRatioHat hat = ratio_hat(draws, marked, total);
    const double* lf = log_factorial_.data();
    const int rest = total - draws - marked;  // unmarked items left out when none is drawn
    const int mode = hat.mode;
    // -log P(mode) but for the terms common to every k.
    const double mode_term = lf[mode] + lf[marked - mode] + lf[draws - mode] + lf[rest + mode];
    const double end = std::min(draws, marked) + 1.0;  // the support is 0 .. end - 1
    for (;;) {
        const double u = 1.0 - random.uniform();  // on (0, 1]
        const double v = random.uniform() - 0.5;
        const double x = hat.centre + hat.width * v / u;
        if (x < 0.0 || x >= end) continue;
        const auto k = static_cast<int>(x);
        // log(P(k) / P(mode)), at most 0.
        const double log_f = mode_term - (lf[k] + lf[marked - k] + lf[draws - k] + lf[rest + k]);
        // 2 log u <= u (4 - u) - 3 and 2 log u >= u - 1/u on (0, 1] spare most logarithms.
        if (u * (4.0 - u) - 3.0 <= log_f) return k;
        if (u * (u - log_f) >= 1.0) continue;
        if (2.0 * std::log(u) <= log_f) return k;
    }
}

int TPatefield::invert_cell(int draws, int marked, int total, int lo, int hi, TPhilox& random) {
    const int rest = total - draws - marked;  // unmarked items left out when x = 0 are drawn
    // Start at the rounded mean, a mode or next to one, and search outward from it.
    const double* lf = log_factorial_.data();
    const double* inv = reciprocal_.data();
    const int x = std::min(
        std::max(static_cast<int>(static_cast<double>(draws) * marked * inv[total] + 0.5), lo), hi);
    double p_start = 1.0;
    if (lo == 0 && draws <= kProductDraws) {
        // Few draws: P(0) = prod over k < draws of (total - marked - k) / (total - k), then up
        // to x by the ratios below; no logarithms.
        for (int k = 0; k < draws; ++k)
            p_start *= static_cast<double>(total - marked - k) * inv[total - k];
        for (int k = 0; k < x; ++k)
            p_start *=
                static_cast<double>(marked - k) * (draws - k) * inv[k + 1] * inv[rest + k + 1];
    } else {
        p_start = std::exp(lf[draws] + lf[total - draws] + lf[total - marked] + lf[marked] -
                           lf[total] - lf[x] - lf[marked - x] - lf[draws - x] - lf[rest + x]);
    }
    double u = random.uniform();
    for (;;) {
        double sum = p_start;
        if (sum >= u) return x;
        int up = x, down = x;
        double p_up = p_start, p_down = p_start;
        while (up < hi || down > lo) {
            if (up < hi) {
                // P(k+1) / P(k) = (marked - k)(draws - k) / ((k + 1)(rest + k + 1))
                p_up *= static_cast<double>(marked - up) * (draws - up) * inv[up + 1] *
                        inv[rest + up + 1];
                ++up;
                sum += p_up;
                if (sum >= u) return up;
            }
            if (down > lo) {
                // P(k-1) / P(k) = k (rest + k) / ((marked - k + 1)(draws - k + 1))
                p_down *= static_cast<double>(down) * (rest + down) * inv[marked - down + 1] *
                          inv[draws - down + 1];
                --down;
                sum += p_down;
                if (sum >= u) return down;
            }
        }
        // The whole support summed below u by rounding: invert a fresh value under that sum.
        u = sum * random.uniform();
    }
}

bool TPatefield::same_margins(unsigned rows, unsigned cols, const int* row_margins,
                              const int* col_margins) const {
    return margins_.size() == std::size_t{rows} + cols &&
           std::equal(row_margins, row_margins + rows, margins_.begin()) &&
           std::equal(col_margins, col_margins + cols, margins_.begin() + rows);
}

void TPatefield::order(unsigned rows, unsigned cols, const int* row_margins,
                       const int* col_margins) {
    margins_.assign(row_margins, row_margins + rows);
    margins_.insert(margins_.end(), col_margins, col_margins + cols);
    // The largest row and the largest column come last: they follow from the margins without
    // draws, and the rows of few items are used up after a few cells.
    row_order_.resize(rows);
    col_order_.resize(cols);
    std::iota(row_order_.begin(), row_order_.end(), 0u);
    std::iota(col_order_.begin(), col_order_.end(), 0u);
    std::stable_sort(row_order_.begin(), row_order_.end(),
                     [&](unsigned a, unsigned b) { return row_margins[a] < row_margins[b]; });
    std::stable_sort(col_order_.begin(), col_order_.end(),
                     [&](unsigned a, unsigned b) { return col_margins[a] < col_margins[b]; });
    // The items are listed only when the first row holding any is dealt.
    items_.clear();
    unsigned first = 0;
    while (first < rows && row_margins[row_order_[first]] == 0) ++first;
    if (first + 1 < rows && deal(row_margins[row_order_[first]], cols))
        for (unsigned j = 0; j < cols; ++j)
            items_.insert(items_.end(), static_cast<std::size_t>(col_margins[col_order_[j]]), j);
    picks_.resize(items_.size());
}

void TPatefield::fill(unsigned rows, unsigned cols, const int* row_margins, const int* col_margins,
                      std::vector<float>& cells, TPhilox& random) {
    const std::size_t n_cells = std::size_t{rows} * cols;
    if (cells.size() < n_cells) cells.resize(n_cells);
    if (n_cells == 0) return;
    if (!same_margins(rows, cols, row_margins, col_margins))
        order(rows, cols, row_margins, col_margins);
    int total = 0;
    for (unsigned r = 0; r < rows; ++r) total += row_margins[r];
    col_left_.resize(cols);
    for (unsigned j = 0; j < cols; ++j) col_left_[j] = col_margins[col_order_[j]];
    float* out = cells.data();
    std::fill(out, out + n_cells, 0.0f);

    int left_total = total;  // items of the rows not yet filled
    bool dealing = true;     // every row so far was dealt, so items_ holds the items left
    for (unsigned i = 0; i + 1 < rows; ++i) {
        const unsigned r = row_order_[i];
        const int items = row_margins[r];
        const int pool = left_total;  // items of the remaining rows
        left_total -= items;
        if (items == 0) continue;
        float* row = out + std::size_t{r} * cols;
        dealing = dealing && deal(items, cols);
        if (dealing)
            row_by_items(items, pool, cols, row, random);
        else
            row_by_cells(items, pool, cols, row, random);
    }
    float* last = out + std::size_t{row_order_[rows - 1]} * cols;
    for (unsigned j = 0; j < cols; ++j) last[col_order_[j]] = static_cast<float>(col_left_[j]);

    // The items back in their first order, so that the next table starts from the same one.
    unsigned* items = items_.data();
    for (unsigned t = dealt_; t-- > 0;) std::swap(items[picks_[t]], items[total - 1 - t]);
    dealt_ = 0;
}

bool TPatefield::deal(int items, unsigned cols) const {
    switch (row_draw_) {
        case TRowDraw::ByCells:
            return false;
        case TRowDraw::ByItems:
            return true;
        case TRowDraw::Cheaper:
            break;
    }
    // An item costs one value and a scan of the columns; a cell about as much as a few items.
    return static_cast<unsigned>(items) <= kItemsPerCell * cols;
}

void TPatefield::row_by_cells(int items, int pool, unsigned cols, float* row, TPhilox& random) {
    int row_left = items;
    for (unsigned j = 0; j + 1 < cols && row_left > 0; ++j) {
        const int col_left = col_left_[j];
        const int x = draw_cell(row_left, col_left, pool, random);
        row[col_order_[j]] = static_cast<float>(x);
        row_left -= x;
        col_left_[j] -= x;
        pool -= col_left;
    }
    if (row_left > 0) {
        row[col_order_[cols - 1]] = static_cast<float>(row_left);
        col_left_[cols - 1] -= row_left;
    }
}

void TPatefield::row_by_items(int items, int pool, unsigned cols, float* row, TPhilox& random) {
    unsigned* item = items_.data();
    int* col_left = col_left_.data();
    unsigned* picks = picks_.data() + dealt_;
    dealt_ += static_cast<unsigned>(items);
    before_.assign(col_left, col_left + cols);
    auto left = static_cast<std::uint32_t>(pool);
    for (int k = 0; k < items; ++k) {
        const std::uint32_t pick = draw_below(left, random);
        --left;
        const unsigned j = item[pick];
        item[pick] = item[left];
        item[left] = j;
        picks[k] = pick;
        --col_left[j];
    }
    // The row's cell of a column is what the column gave.
    for (unsigned j = 0; j < cols; ++j)
        row[col_order_[j]] = static_cast<float>(before_[j] - col_left[j]);
}

void THypergeometricSampler::fill(unsigned rows, unsigned cols, const int* row_margins,
                                  const int* col_margins, std::vector<float>& cells) {
    if (rows == 0 || cols == 0)
        throw EFatalError("\nError THypergeometricSampler::fill(): zero matrix!");
    long long row_total = 0, col_total = 0;
    bool negative = false;
    for (unsigned r = 0; r < rows; ++r) {
        row_total += row_margins[r];
        negative |= row_margins[r] < 0;
    }
    for (unsigned c = 0; c < cols; ++c) {
        col_total += col_margins[c];
        negative |= col_margins[c] < 0;
    }
    if (negative || row_total != col_total || row_total > (1 << 30))
        throw EFatalError("\nError THypergeometricSampler::fill(): impossible margins!");
    patefield_.fill(rows, cols, row_margins, col_margins, cells, random_);
}
