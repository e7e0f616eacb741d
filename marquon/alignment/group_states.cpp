#include "alignment/group_states.h"

#include <cctype>

#include "alignment/char_classes.h"

namespace {

// States a character class stands for: one bit per plain class; none for n (unknown base).
unsigned class_states(int cls) {
    if (cls < kPlainClasses) return 1u << cls;
    if (cls == kClassN) return 0u;
    unsigned bits = 0;
    for (const char base : kCodeBases[cls - kPlainClasses]) bits |= 1u << char_class(base);
    return bits;
}

// IUPAC letter of a set of bases (bits a=1, c=2, g=4, t=8).
constexpr char kIupac[] = "-ACMGRSVTWYHKDBN";

// Consensus: the most frequent state, two-base codes counted half to each base, n not at all;
// bases tied for the lead give their IUPAC code, the gap wins only when strictly ahead.
char consensus_of(const TGroupState& state) {
    std::array<double, kPlainClasses> weight{};
    for (int cls = 0; cls < kClassN; ++cls) {
        const unsigned bits = class_states(cls);
        const double share = cls < kPlainClasses ? 1.0 : 0.5;
        for (int p = 0; p < kPlainClasses; ++p)
            if ((bits >> p) & 1u) weight[p] += share * state.counts[cls];
    }
    double best = 0.0;
    for (int b = 0; b < kGapClass; ++b)
        if (weight[b] > best) best = weight[b];
    if (weight[kGapClass] > best) return '-';
    if (best == 0.0) return 'N';
    unsigned bases = 0;
    for (int b = 0; b < kGapClass; ++b)
        if (weight[b] == best) bases |= 1u << b;
    return kIupac[bases];
}

}  // namespace

std::vector<TGroupState> group_states(const AlnColInfo& column, int num_groups) {
    std::vector<TGroupState> states(num_groups > 0 ? static_cast<std::size_t>(num_groups) : 0);
    // States met in each group (n excluded): own[g]; and whether the group has a single state.
    std::vector<unsigned> seen(states.size(), 0u);
    std::vector<bool> single(states.size(), false);
    for (std::size_t g = 0; g < states.size(); ++g) {
        TGroupState& state = states[g];
        unsigned total = 0;
        for (int cls = 0; cls < kClassCount; ++cls) {
            state.counts[cls] = column.count(cls, static_cast<int>(g));
            total += state.counts[cls];
            if (state.counts[cls] > 0) seen[g] |= class_states(cls);
        }
        if (total == 0) continue;
        state.consensus = consensus_of(state);
        // Fixed: every sequence with a known character has the same plain character.
        int kinds = 0;
        bool ambiguous = false;
        for (int cls = 0; cls < kClassN; ++cls)
            if (state.counts[cls] > 0) {
                ++kinds;
                ambiguous = ambiguous || cls >= kPlainClasses;
            }
        single[g] = kinds == 1 && !ambiguous;
        state.diagnosis = TDiagnosis::NotFixed;
    }
    for (std::size_t g = 0; g < states.size(); ++g) {
        if (!single[g]) continue;
        // Shared when any other group has the state, or an ambiguity code that may be it.
        bool shared = false;
        for (std::size_t o = 0; o < states.size() && !shared; ++o)
            shared = o != g && (seen[o] & seen[g]) != 0u;
        states[g].diagnosis = shared ? TDiagnosis::FixedShared : TDiagnosis::FixedPrivate;
    }
    return states;
}

std::string compact_counts(const TGroupState& state) {
    std::string text;
    for (int cls = 0; cls < kClassCount; ++cls) {
        if (state.counts[cls] == 0) continue;
        if (!text.empty()) text += ",";
        if (cls == kGapClass)
            text += "gap";
        else
            text += static_cast<char>(std::toupper(static_cast<unsigned char>(kClassChars[cls])));
        text += std::to_string(state.counts[cls]);
    }
    return text;
}

const char* diagnosis_name(TDiagnosis diagnosis) {
    switch (diagnosis) {
        case TDiagnosis::FixedPrivate:
            return "fixed_private";
        case TDiagnosis::FixedShared:
            return "fixed_shared";
        case TDiagnosis::NotFixed:
            return "not_fixed";
        case TDiagnosis::NoData:
            break;
    }
    return "";
}

char typed_base(const TGroupState& state, double purity) {
    unsigned letters = 0;
    for (const unsigned n : state.counts) letters += n;
    if (letters == 0) return '\0';
    int best = -1;
    bool tied = false;
    for (int b = 0; b < kGapClass; ++b) {
        if (best < 0 || state.counts[b] > state.counts[best]) {
            best = b;
            tied = false;
        } else if (state.counts[b] == state.counts[best]) {
            tied = true;
        }
    }
    // The share is compared as a correctly rounded quotient: a share that equals P in decimal
    // (9 of 10 at 0.9) is the same double as P.
    if (tied || state.counts[best] == 0 ||
        static_cast<double>(state.counts[best]) / letters < purity)
        return '\0';
    return static_cast<char>(std::toupper(static_cast<unsigned char>(kClassChars[best])));
}
