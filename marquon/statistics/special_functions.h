#pragma once
// Distribution functions behind the p-values and the binomial cut-off.

// P(Z <= x) for a standard normal Z (Abramowitz and Stegun 26.2.17; absolute error < 1e-7).
double normal_cdf(double x);

// P(X <= k) for X binomial with n trials and success probability p.
double binomial_cdf(unsigned k, unsigned n, double p);

// Regularized incomplete beta ratio: w = I_x(a, b), w1 = 1 - I_x(a, b), with y = 1 - x;
// returns 0, or a non-zero error code (w and w1 then NaN) for arguments outside the domain.
int incomplete_beta_ratio(double a, double b, double x, double y, double& w, double& w1);
