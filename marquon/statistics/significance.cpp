#include "statistics/significance.h"

#include <algorithm>
#include <cmath>

#include "statistics/special_functions.h"

void set_statistics(AlnColInfo& column, double stat, double* samples, unsigned n) {
    // A random score only rounding noise below the observed one is as large as it.
    const double threshold = tie_threshold(stat);
    unsigned below = 0;
    for (unsigned i = 0; i < n; ++i) below += samples[i] < threshold ? 1u : 0u;
    double pvalue = 0.0;
    if (below < n) {
        pvalue = 1.0 - static_cast<double>(below) / n;
    } else {
        // No random score reaches the statistic: upper tail of the normal distribution fitted to
        // the samples, summed in ascending order.
        std::sort(samples, samples + n);
        double sum = 0.0;
        for (unsigned i = 0; i < n; ++i) sum += samples[i];
        const double mean = sum / n;
        double squares = 0.0;
        for (unsigned i = 0; i < n; ++i) squares += (samples[i] - mean) * (samples[i] - mean);
        const double sd = std::pow(squares / (n - 1.0), 0.5);
        pvalue = normal_cdf(-(stat - mean) / sd);
    }
    column.set_p_value(pvalue);
    column.set_statistic(stat);
    column.set_tables(n);
}

void set_statistics(AlnColInfo& column, double stat, double* samples, unsigned n,
                    const TSequentialStop& rule) {
    if (!rule.stopped() || n >= kRandomTables) {
        set_statistics(column, stat, samples, n);
        return;
    }
    column.set_p_value(static_cast<double>(rule.h()) / n);
    column.set_statistic(stat);
    column.set_tables(n);
}

double binomial_estimator(std::vector<AlnColInfo*>& columns, unsigned length, int* k, double* probs,
                          double* least) {
    if (least != nullptr) *least = 1.0;
    if (columns.empty()) return -1.0;
    std::stable_sort(columns.begin(), columns.end(), [](const AlnColInfo* a, const AlnColInfo* b) {
        return a->p_value() < b->p_value();
    });
    double previous = -1.0;
    double best = 1.0;
    double cutoff = 1.0;
    unsigned points = 0;
    for (unsigned i = 0; i < columns.size(); ++i) {
        const double d = columns[i]->p_value();
        if (d == previous) continue;
        previous = d;
        if (d == 1.0) return cutoff;
        // Probability that at least i of `length` columns fall at or below d by chance.
        const double f = binomial_cdf(length - i, length, 1.0 - d);
        if (k != nullptr && probs != nullptr && points < length) {
            k[points] = static_cast<int>(i) + 1;
            probs[points] = f;
            ++points;
        }
        if (f <= best) {
            best = f;
            cutoff = d;
            if (least != nullptr) *least = best;
        }
    }
    return cutoff;
}
