#pragma once
// Free-energy and enthalpy change of a duplex motif, with the flag word that
// carries errors and warnings from a lookup to every total that contains it.
#include <cstdint>

#include "veltrane/message_codes.h"

namespace NearestNeighbour {

// Codes of the flag word: bit k set by mark(k). Bit 1 is never used.
// The numbers are the public ones of veltrane/message_codes.h.
enum TNemCode : int {
    E_ERROR_NM = VELTRANE_E_ERROR_NM,      // the value is unusable (bit 0)
    W_NE_NM = VELTRANE_W_NE_NM,            // no parameter: the unset marker 10000 was used
    W_I2G_APR_NM = VELTRANE_W_I2G_APR_NM,  // inosine taken as guanine
    W_ICLS_NM = VELTRANE_W_ICLS_NM,        // inosine stacking table used for a loop's closing step
    W_ILS_NM = VELTRANE_W_ILS_NM,          // inosine loop estimated as a generic loop
    W_INLSTACK_NM = VELTRANE_W_INLSTACK_NM,  // stacks inside a gapped loop were counted
    E_INPUT_NM = VELTRANE_E_INPUT_NM,        // input strands rejected
    E_LOWID_NM = VELTRANE_E_LOWID_NM         // identity of the two strands too low
};

constexpr double kUnset = 10000.0;  // marker of an energy table cell with no parameter

struct TdGdH {
    double dG = 0.0;         // kcal/mol, negative is stabilising
    double dH = 0.0;         // kcal/mol
    std::int32_t flags = 0;  // bit 0 error, bits 2..8 codes of TNemCode

    TdGdH() = default;
    TdGdH(double g, double h) : dG(g), dH(h), flags(0) {}

    // Adds both values and ORs the flags (adding a value to itself doubles it).
    TdGdH& operator+=(const TdGdH& b) {
        dG += b.dG;
        dH += b.dH;
        flags |= b.flags;
        return *this;
    }
    // True when dG and dH are both exactly 0.
    bool is_zero() const { return dG == 0.0 && dH == 0.0; }
    // k = 1 sets the error bit, k = 0 clears it, k >= 2 sets bit k.
    void mark(int k) {
        if (k == 1)
            flags |= 1;
        else if (k == 0)
            flags &= ~std::int32_t(1);
        else if (k >= 2 && k < 32)
            flags |= std::int32_t(1u << k);
    }
    // True when bit k (a code of TNemCode, k >= 2) is set.
    bool has(int k) const { return k >= 2 && k < 32 && (flags & std::int32_t(1u << k)) != 0; }
    // True when the error bit is clear.
    bool is_ok() const { return (flags & 1) == 0; }
    // True when any warning or error code above the error bit is set.
    bool has_warnings() const { return flags > 1; }
    // True when the value deserves a message record: a warning or the error bit.
    bool needs_report() const { return flags != 0; }
};

// Sum: values added, flags ORed.
inline TdGdH operator+(TdGdH a, const TdGdH& b) { return a += b; }
// Difference: values subtracted, flags cleared.
inline TdGdH operator-(const TdGdH& a, const TdGdH& b) { return TdGdH(a.dG - b.dG, a.dH - b.dH); }

}  // namespace NearestNeighbour
