#pragma once
// Reaction-condition records for the tests: every byte set, the reserved ones zero.
#include <cstdint>
#include <cstring>

#include "veltrane/TReactionConditions.h"

namespace thd_test {

// Conditions of [Na+], [Mg++], oligo, factor, dNTP and the two strands (mol/l).
inline TReactionConditions conditions(float na, float mg, float olig, std::uint8_t factor = 4,
                                      float dntp = 0, float top = 0, float bot = 0) {
    TReactionConditions c;
    std::memset(&c, 0, sizeof c);
    c.Na = na, c.Mg = mg, c.Olig = olig, c.OligCFactor = factor;
    c.dNTP = dntp, c.OligTop = top, c.OligBot = bot;
    return c;
}

}  // namespace thd_test
