/*
 * Turns p-values into Benjamini-Hochberg q-values by ranking them with a stable sort and sweeping
 * from the largest rank down with a running minimum, then finds the largest p-value whose q-value
 * passes a level.
 */
#include "statistics/multiple_testing.h"

#include <algorithm>
#include <numeric>

std::vector<double> bh_qvalues(const std::vector<double>& p) { return bh_qvalues(p, p.size()); }

std::vector<double> bh_qvalues(const std::vector<double>& p, std::size_t tests) {
    const std::size_t n = p.size();
    // Padding the test count above n raises every q: p = {0.01, 0.04} with tests = 4 gives q =
    // {0.04, 0.08}.
    const double m = static_cast<double>(std::max(tests, n));
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&p](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    // From the largest p-value down: q(k) = min over j >= k of p(j) m / j, then at most 1.
    std::vector<double> q(n);
    double running = 1.0;
    for (std::size_t k = n; k > 0; --k) {
        const std::size_t i = order[k - 1];
        running = std::min(running, p[i] * m / static_cast<double>(k));
        q[i] = running;
    }
    return q;
}

double bh_cutoff(const std::vector<double>& p, const std::vector<double>& q, double level) {
    double cutoff = -1.0;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (q[i] <= level) cutoff = std::max(cutoff, p[i]);
    return cutoff;
}
