#include "statistics/rounds.h"

#include <algorithm>
#include <cmath>

#include "statistics/multiple_testing.h"

std::vector<unsigned> round_schedule(unsigned first, double growth, unsigned last) {
    std::vector<unsigned> schedule;
    double next = std::max(1u, first);
    while (next < last) {
        const auto tables = static_cast<unsigned>(std::ceil(next));
        if (schedule.empty() || tables > schedule.back()) schedule.push_back(tables);
        next *= growth;
    }
    schedule.push_back(last);
    return schedule;
}

TFullDrawBounds::TFullDrawBounds(unsigned n, double alpha)
    : n_(n), alpha_(alpha), log_factorial_(n + 1u, 0.0) {
    for (unsigned k = 2; k <= n; ++k) log_factorial_[k] = log_factorial_[k - 1] + std::log(k);
}

double TFullDrawBounds::log_pmf(int x, unsigned t, unsigned drawn) const {
    // C(t, x) C(n - t, drawn - x) / C(n, drawn)
    const auto lf = [this](long k) { return log_factorial_[static_cast<std::size_t>(k)]; };
    const long n = n_, tt = t, d = drawn;
    return lf(tt) - lf(x) - lf(tt - x) + lf(n - tt) - lf(d - x) - lf(n - tt - d + x) - lf(n) +
           lf(d) + lf(n - d);
}

double TFullDrawBounds::tail_from(int x, int step, unsigned t, unsigned drawn) const {
    const int lo = std::max(0, static_cast<int>(drawn) - static_cast<int>(n_ - t));
    const int hi = static_cast<int>(std::min(drawn, t));
    double term = std::exp(log_pmf(x, t, drawn)), sum = 0.0;
    const double n = n_, tt = t, d = drawn;
    for (int j = x; j >= lo && j <= hi && term > 0.0; j += step) {
        sum += term;
        if (term < sum * 1e-17) break;
        // p(j+1)/p(j) = (t - j)(d - j) / ((j + 1)(n - t - d + j + 1)); its inverse for j-1.
        if (step > 0)
            term *= (tt - j) * (d - j) / ((j + 1.0) * (n - tt - d + j + 1.0));
        else
            term *= j * (n - tt - d + j) / ((tt - j + 1.0) * (d - j + 1.0));
    }
    return std::min(sum, 1.0);
}

double TFullDrawBounds::lower_tail(unsigned x, unsigned t, unsigned drawn) const {
    const int lo = std::max(0, static_cast<int>(drawn) - static_cast<int>(n_ - t));
    const int hi = static_cast<int>(std::min(drawn, t));
    const int xi = static_cast<int>(x);
    if (xi >= hi) return 1.0;
    if (xi < lo) return 0.0;
    // The mode: floor((drawn + 1)(t + 1) / (n + 2)).
    const double mode = std::floor((drawn + 1.0) * (t + 1.0) / (n_ + 2.0));
    if (xi < mode) return tail_from(xi, -1, t, drawn);
    return std::max(0.0, 1.0 - tail_from(xi + 1, +1, t, drawn));
}

double TFullDrawBounds::upper_tail(unsigned x, unsigned t, unsigned drawn) const {
    return x == 0 ? 1.0 : std::max(0.0, 1.0 - lower_tail(x - 1, t, drawn));
}

TCountBounds TFullDrawBounds::operator()(unsigned drawn, unsigned reached) const {
    if (drawn >= n_) return {reached, reached};
    // t lies between reached (none of the rest reach) and reached + n - drawn (all of them).
    const unsigned least = reached, most = reached + (n_ - drawn);
    TCountBounds bounds;
    // High: the largest t under which so few reaching tables are still likely (P(X <= reached)
    // falls as t grows).
    unsigned lo = least, hi = most;
    while (lo < hi) {
        const unsigned mid = lo + (hi - lo + 1) / 2;
        if (lower_tail(reached, mid, drawn) > alpha_ / 2)
            lo = mid;
        else
            hi = mid - 1;
    }
    bounds.high = lo;
    // Low: the smallest t under which so many are still likely (P(X >= reached) grows with t).
    lo = least;
    hi = most;
    while (lo < hi) {
        const unsigned mid = lo + (hi - lo) / 2;
        if (upper_tail(reached, mid, drawn) > alpha_ / 2)
            hi = mid;
        else
            lo = mid + 1;
    }
    bounds.low = lo;
    return bounds;
}

std::vector<TDecision> bh_decisions(const std::vector<double>& low, const std::vector<double>& high,
                                    double level) {
    const std::vector<double> q_low = bh_qvalues(low), q_high = bh_qvalues(high);
    std::vector<TDecision> decisions(low.size(), TDecision::Open);
    for (std::size_t i = 0; i < low.size(); ++i) {
        if (q_high[i] <= level)
            decisions[i] = TDecision::Marked;
        else if (q_low[i] > level)
            decisions[i] = TDecision::Unmarked;
    }
    return decisions;
}
