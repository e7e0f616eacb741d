// Scores damaged alignments next to their clean ones for realign_probe.py.
// Input lines (tab-separated): kind, clean strand 1, clean strand 2, damaged strand 1, damaged
// strand 2. Output lines: kind, clean dG, best dG, valid, dG, backed. The clean dG is the
// reaction's result for the clean alignment; the best dG is the lower of it and the realignment
// of the clean alignment (a better pairing of the same strands that the reaction does not look
// for when the clean alignment is not doubtful); valid and dG are the reaction's result for the
// damaged alignment; backed is 1 when that result is the damaged alignment's own score, or when
// the alignment the realignment wrote, scored as a given alignment, has the same free energy
// (within 0.005 kcal/mol). Free energies in kcal/mol; "nan" for a failed computation.
// Usage: veltrane_probe [mfold data directory] < cases.tsv
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "com/TMeltReactionImpl.h"
#include "nemtor/TThermODyn.h"
#include "realign/TReAlign.h"

namespace {

using NearestNeighbour::TdGdH;
using NearestNeighbour::TNemtor;

// The free energy of the realignment of an alignment, NaN when there is none.
double realigned_dg(const TNemtor& model, const std::string& s1, const std::string& s2) {
    const std::string a('\0' + s1 + '\0'), b('\0' + s2 + '\0');
    const ReAlignment::TReAlign re(a.c_str() + 1, b.c_str() + 1, static_cast<int>(s1.size()), model,
                                   3);
    const TdGdH w = re.total_weight();
    return w.is_ok() ? w.dG : NAN;
}

// The duplex scoring of an alignment as given (no realignment).
TdGdH score_given(const TNemtor& model, const std::string& s1, const std::string& s2) {
    const std::string a('\0' + s1 + '\0'), b('\0' + s2 + '\0');
    NearestNeighbour::TThermODyn thermo(model);
    std::vector<NearestNeighbour::TNemMessageInfo> messages;
    return NearestNeighbour::score_duplex(a.c_str() + 1, b.c_str() + 1, static_cast<int>(s1.size()),
                                          thermo, messages);
}

// Whether a result is backed by an alignment whose own score it is.
bool backed(const TNemtor& model, const std::string& s1, const std::string& s2, const TdGdH& r) {
    if (std::fabs(score_given(model, s1, s2).dG - r.dG) < 0.005) return true;  // not realigned
    const std::string a('\0' + s1 + '\0'), b('\0' + s2 + '\0');
    const ReAlignment::TReAlign re(a.c_str() + 1, b.c_str() + 1, static_cast<int>(s1.size()), model,
                                   3);
    const int L = re.length();
    std::string o1(static_cast<std::size_t>(L), ' '), o2(static_cast<std::size_t>(L), ' ');
    if (L == 0 || !re.get_alignment(&o1[0], &o2[0], L)) return false;
    return std::fabs(score_given(model, o1, o2).dG - r.dG) < 0.005;
}

// Lower-case copy without the columns that hold a gap on both strands, as the reaction reads it.
void compact(std::string& s1, std::string& s2) {
    std::string a, b;
    for (std::size_t k = 0; k < s1.size() && k < s2.size(); ++k) {
        if (s1[k] == '-' && s2[k] == '-') continue;
        a += static_cast<char>(std::tolower(static_cast<unsigned char>(s1[k])));
        b += static_cast<char>(std::tolower(static_cast<unsigned char>(s2[k])));
    }
    s1.swap(a);
    s2.swap(b);
}

}  // namespace

int main(int argc, char** argv) {
    const TNemtor model(argc > 1 ? argv[1] : VELTRANE_BENCH_DATA_DIR);
    NearestNeighbour::TMeltReactionImpl* reaction = new NearestNeighbour::TMeltReactionImpl(&model);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string kind, c1, c2, d1, d2;
        if (!std::getline(in, kind, '\t') || !std::getline(in, c1, '\t') ||
            !std::getline(in, c2, '\t') || !std::getline(in, d1, '\t') || !std::getline(in, d2)) {
            std::fprintf(stderr, "veltrane_probe: malformed line: %s\n", line.c_str());
            reaction->Release();
            return 2;
        }
        compact(d1, d2);
        reaction->compute_duplex(c1.data(), c2.data(), static_cast<uint32_t>(c1.size()), 0, 0,
                                 nullptr);
        const TdGdH clean = reaction->last_result();
        const double best = std::fmin(clean.is_ok() ? clean.dG : NAN, realigned_dg(model, c1, c2));
        const bool valid =
            reaction->compute_duplex(d1.data(), d2.data(), static_cast<uint32_t>(d1.size()), 0, 0,
                                     nullptr) == 1;
        const TdGdH r = reaction->last_result();
        std::printf("%s\t%.4f\t%.4f\t%d\t%.4f\t%d\n", kind.c_str(), clean.is_ok() ? clean.dG : NAN,
                    best, valid ? 1 : 0, valid ? r.dG : NAN,
                    valid && backed(model, d1, d2, r) ? 1 : 0);
    }
    reaction->Release();
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
