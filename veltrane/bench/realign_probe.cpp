// Scores damaged alignments next to their clean ones for realign_probe.py.
// Input lines (tab-separated): kind, clean strand 1, clean strand 2, damaged strand 1, damaged
// strand 2. Output lines: kind, clean dG, best dG, valid, dG, backed. The clean dG is the
// reaction's result for the clean alignment; the best dG is the lower of it and the realignment
// of the clean alignment (a better pairing of the same strands that the reaction does not look
// for when the clean alignment is not doubtful); valid and dG are the reaction's result for the
// damaged alignment; backed is 1 when that result is the damaged alignment's own score, or when
// the alignment the realignment wrote, scored as a given alignment, has the same free energy
// (within 0.005 kcal/mol). Both go through the duplex computation of duplex/duplex.h, as the
// reaction object computes them. Free energies in kcal/mol; "nan" for a failed computation.
// Usage: veltrane_probe [mfold data directory] < cases.tsv
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "duplex/duplex.h"
#include "nemtor/TThermODyn.h"
#include "nemtor/padded_strands.h"
#include "realign/TReAlign.h"

namespace {

using NearestNeighbour::TdGdH;
using NearestNeighbour::TDuplexResult;
using NearestNeighbour::TNemtor;
using NearestNeighbour::TPaddedStrands;

// The free energy of the realignment of an alignment, NaN when there is none.
double realigned_dg(const TNemtor& model, const TPaddedStrands& d) {
    const ReAlignment::TReAlign re(d.s1(), d.s2(), d.columns(), model, NearestNeighbour::kMinStem);
    const TdGdH w = re.total_weight();
    return w.is_ok() ? w.dG : NAN;
}

// The duplex scoring of an alignment as given (no realignment).
TdGdH score_given(const TNemtor& model, const TPaddedStrands& d) {
    NearestNeighbour::TThermODyn thermo(model);
    std::vector<NearestNeighbour::TNemMessageInfo> messages;
    return NearestNeighbour::score_duplex(d.s1(), d.s2(), d.columns(), thermo, messages);
}

// Whether a result is backed by an alignment whose own score it is.
bool backed(const TNemtor& model, const TPaddedStrands& d, const TdGdH& r) {
    if (std::fabs(score_given(model, d).dG - r.dG) < 0.005) return true;  // not realigned
    const ReAlignment::TReAlign re(d.s1(), d.s2(), d.columns(), model, NearestNeighbour::kMinStem);
    const int L = re.length();
    TPaddedStrands written(static_cast<std::size_t>(L));
    if (L == 0 || !re.get_alignment(written.s1(), written.s2(), L)) return false;
    return std::fabs(score_given(model, written).dG - r.dG) < 0.005;
}

// A computed duplex that is usable: no error bit, not zero, finite.
bool usable(const TDuplexResult& r) {
    return r.value.is_ok() && !r.value.is_zero() && std::isfinite(r.value.dG) &&
           std::isfinite(r.value.dH);
}

}  // namespace

int main(int argc, char** argv) {
    const TNemtor model(argc > 1 ? argv[1] : VELTRANE_BENCH_DATA_DIR);
    TDuplexResult clean, damaged;
    TPaddedStrands clean_columns, damaged_columns;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string kind, c1, c2, d1, d2;
        if (!std::getline(in, kind, '\t') || !std::getline(in, c1, '\t') ||
            !std::getline(in, c2, '\t') || !std::getline(in, d1, '\t') || !std::getline(in, d2) ||
            c1.size() != c2.size() || d1.size() != d2.size()) {
            std::fprintf(stderr, "veltrane_probe: malformed line: %s\n", line.c_str());
            return 2;
        }
        const auto n_clean = static_cast<std::uint32_t>(c1.size());
        const auto n_damaged = static_cast<std::uint32_t>(d1.size());
        NearestNeighbour::compute_duplex(model, c1.data(), c2.data(), n_clean, clean);
        NearestNeighbour::compact_columns(c1.data(), c2.data(), n_clean, clean_columns);
        const double clean_dg = clean.value.is_ok() ? clean.value.dG : NAN;
        const double best = std::fmin(clean_dg, realigned_dg(model, clean_columns));
        NearestNeighbour::compute_duplex(model, d1.data(), d2.data(), n_damaged, damaged);
        NearestNeighbour::compact_columns(d1.data(), d2.data(), n_damaged, damaged_columns);
        const bool valid = usable(damaged);
        std::printf("%s\t%.4f\t%.4f\t%d\t%.4f\t%d\n", kind.c_str(), clean_dg, best, valid ? 1 : 0,
                    valid ? damaged.value.dG : NAN,
                    valid && backed(model, damaged_columns, damaged.value) ? 1 : 0);
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
