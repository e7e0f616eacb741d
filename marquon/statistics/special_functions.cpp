/*
 * Gives the normal CDF by a polynomial approximation, and the binomial CDF through the regularized
 * incomplete beta ratio. incomplete_beta_ratio checks its arguments, settles degenerate shapes
 * itself and calls Boost for the rest, returning an error code instead of throwing.
 */
#include "statistics/special_functions.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <boost/math/special_functions/beta.hpp>

double normal_cdf(double x) {
    // Outside ±6 the result is clamped to exactly 1 or 0.
    if (x > 6.0) return 1.0;
    if (x < -6.0) return 0.0;
    const double t = 1.0 / (1.0 + 0.2316419 * std::fabs(x));
    const double phi = std::exp(-x * x / 2.0);
    // q is the upper tail at |x|; for negative x the return 1 - p equals q, e.g. x = -1 gives
    // about 0.1587.
    const double q = phi * 0.3989423 * t *
                     (0.31938153 + t * (-0.356563782 +
                                        t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
    const double p = 1.0 - q;
    return x >= 0.0 ? p : 1.0 - p;
}

int incomplete_beta_ratio(double a, double b, double x, double y, double& w, double& w1) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    w = nan;
    w1 = nan;
    if (std::isnan(a) || std::isnan(b) || std::isnan(x) || std::isnan(y)) return 1;
    if (a < 0.0 || b < 0.0) return 1;
    if (a == 0.0 && b == 0.0) return 4;
    if (x < 0.0 || x > 1.0 || y < 0.0 || y > 1.0) return 2;
    // x and y must sum to 1 within 3 epsilon, so callers pass both rather than one being derived
    // here.
    if (std::fabs(x + y - 1.0) > 3.0 * std::numeric_limits<double>::epsilon()) return 3;
    // Degenerate arguments, decided as the incomplete beta driver does.
    if (x == 0.0) {
        if (a == 0.0) return 6;
        w = 0.0;
        w1 = 1.0;
        return 0;
    }
    if (y == 0.0) {
        if (b == 0.0) return 7;
        w = 1.0;
        w1 = 0.0;
        return 0;
    }
    if (a == 0.0) {
        w = 1.0;
        w1 = 0.0;
        return 0;
    }
    if (b == 0.0) {
        w = 0.0;
        w1 = 1.0;
        return 0;
    }
    try {
        // Both outputs computed directly, so a tiny tail keeps its relative accuracy.
        if (x <= 0.5) {
            w = boost::math::ibeta(a, b, x);
            w1 = boost::math::ibetac(a, b, x);
        } else {
            w = boost::math::ibetac(b, a, y);
            w1 = boost::math::ibeta(b, a, y);
        }
    } catch (const std::exception&) {
        w = nan;
        w1 = nan;
        return 5;
    }
    return 0;
}

double binomial_cdf(unsigned k, unsigned n, double p) {
    if (k >= n) return 1.0;
    // P(X <= k) = 1 - I_p(k + 1, n - k); e.g. k = 0, n = 1, p = 0.3 gives w1 = 0.7.
    const double a = static_cast<double>(k) + 1.0;
    const double b = static_cast<double>(n - k);
    const double x = p;
    const double y = 1.0 - p;
    if (x <= 0.0) return 1.0;  // ratio 0, complement 1
    if (y <= 0.0) return 0.0;  // ratio 1, complement 0
    double w = 0.0;
    double w1 = 0.0;
    incomplete_beta_ratio(a, b, x, y, w, w1);
    return w1;
}
