// Fuzz target of the reaction conditions: the first byte chooses between a parameter file
// (the rest of the input, read by reset_all, or by the exact reader of the program's --prm),
// a raw 28-byte record (set_conditions) and a concentration word. Either way the conditions
// are refused and left unchanged, or accepted with finite, non-negative values and finite
// derived terms; a concentration word read is finite, not negative and within the limits.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

#include "dgdh/fatal.h"
#include "fuzz/fuzz_support.h"
#include "thd_correct/ThDCorrections.h"
#include "thd_correct/concentration.h"

namespace {

using NearestNeighbour::ThDCorrections;
using veltrane_fuzz::require;

bool same_bytes(const TReactionConditions& a, const TReactionConditions& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The properties of accepted conditions.
void check_accepted(const ThDCorrections& t) {
    const TReactionConditions c = t.get_conditions();
    for (const float v : {c.Na, c.Mg, c.Olig, c.dNTP, c.OligTop, c.OligBot})
        require(std::isfinite(v) && v >= 0, "accepted concentrations are finite and not negative");
    require(c.Olig > 0, "an accepted oligo concentration is positive");
    require(c.OligCFactor == ThDCorrections::kSelfComplementary || c.OligCFactor == 2 ||
                c.OligCFactor == 4,
            "the strand factor is 1, 2 or 4");
    // ln[Na+ equivalent] is -inf, not NaN, when no cation is left (no sodium, all magnesium bound
    // by dNTP); the reaction then reports no valid result.
    require(std::isfinite(t.RlnC()) && !std::isnan(t.lnNa()) && t.lnNa() < INFINITY,
            "the derived terms are numbers");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const veltrane_fuzz::TScratchFile file("cond.prm");  // the harness's one scratch file
    std::cerr.setstate(std::ios::badbit);                       // the refusal messages are not read
    ThDCorrections t;
    const TReactionConditions before = t.get_conditions();
    const double rlnc = t.RlnC(), lnna = t.lnNa();
    bool accepted = false;
    if (data[0] % 4 == 0) {
        file.write(data + 1, size - 1);
        try {
            accepted = t.reset_all(file.path().c_str());
        } catch (const NearestNeighbour::TFatalError&) {
            accepted = false;
        }
    } else if (data[0] % 4 == 2) {
        file.write(data + 1, size - 1);
        std::string said;
        accepted =
            t.read_conditions_file(file.path(), said) != NearestNeighbour::kConcentrationRefused;
    } else if (data[0] % 4 == 3) {
        const std::string word(reinterpret_cast<const char*>(data + 1), size - 1);
        float value = -1;
        std::string said;
        const int verdict =
            NearestNeighbour::read_concentration(data[0] / 4 % 6, word, value, said);
        require(verdict == NearestNeighbour::kConcentrationRefused ||
                    (std::isfinite(value) && value >= 0 && value <= 5.0f),
                "a concentration word read is a possible concentration");
        require(verdict == NearestNeighbour::kConcentrationOk || !said.empty(),
                "a refusal or a warning says why");
        return 0;
    } else {
        TReactionConditions c;
        std::memset(&c, 0, sizeof c);
        std::memcpy(&c, data + 1, std::min(size - 1, sizeof c));
        accepted = t.set_conditions(c) == 0;
    }
    if (accepted) {
        check_accepted(t);
    } else {
        require(same_bytes(t.get_conditions(), before),
                "refused conditions leave the record unchanged");
        require(t.RlnC() == rlnc && t.lnNa() == lnna,
                "refused conditions leave the derived terms unchanged");
    }
    return 0;
}
