#pragma once
// Decisions in rounds: a column's random tables are drawn round by round, and a column stops
// once its Benjamini-Hochberg decision is certain (after Gandy and Hahn, "MMCTest", Scand J
// Stat 41 (2014) 1083-1101): after each round every column's p-value is bounded, and the
// decisions are taken at both ends of the bounds.

#include <vector>

// The cumulative number of tables a column has after each round: `first`, then `growth` times
// more (rounded up) each round, the last round ending at `last`.
std::vector<unsigned> round_schedule(unsigned first, double growth, unsigned last);

// Bounds on the number of all `n` tables of a column that reach its statistic, once `reached`
// of its first `drawn` tables reach it. Given that count t, `reached` is hypergeometric (`drawn`
// taken from n tables of which t reach), whatever the column's p-value; inverting that tail at
// alpha/2 on each side (the Clopper-Pearson construction for a finite population) gives bounds
// that hold the count of all n tables except with probability at most alpha.
struct TCountBounds {
    unsigned low = 0, high = 0;
};
// The bounds of columns of n tables at one error alpha; holds a table of log-factorials.
class TFullDrawBounds {
  public:
    // Bounds for columns of n tables, each erring with probability at most alpha.
    TFullDrawBounds(unsigned n, double alpha);
    // The bounds; low = high = reached when drawn = n.
    TCountBounds operator()(unsigned drawn, unsigned reached) const;
    // P(X <= x) for X the reaching tables among `drawn` of the n tables of which t reach.
    double lower_tail(unsigned x, unsigned t, unsigned drawn) const;
    // P(X >= x) for the same X.
    double upper_tail(unsigned x, unsigned t, unsigned drawn) const;

  private:
    // Sum of the probabilities of X from x outward (step -1 or +1), x on the far side of the
    // mode, the terms falling geometrically.
    double tail_from(int x, int step, unsigned t, unsigned drawn) const;
    double log_pmf(int x, unsigned t, unsigned drawn) const;

    unsigned n_;
    double alpha_;
    std::vector<double> log_factorial_;  // log(k!) for k = 0 .. n
};

// What a round tells about one column.
enum class TDecision { Open, Marked, Unmarked };

// Benjamini-Hochberg at `level` over the columns, taken with every column at the low end of its
// p-value bounds and with every column at the high end: Marked when the column is marked at the
// high end (and so at any values within the bounds), Unmarked when it is not marked at the low
// end, Open otherwise.
std::vector<TDecision> bh_decisions(const std::vector<double>& low, const std::vector<double>& high,
                                    double level);
