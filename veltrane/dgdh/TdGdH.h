#pragma once
// Free-energy and enthalpy change of a duplex motif, with the flag word that
// carries errors and warnings from a lookup to every total that contains it.
#include <cstdint>

namespace NearestNeighbour {

// Codes of the flag word: bit k set by mark(k). Bit 1 is never used.
enum TNemCode : int {
    E_ERROR_NM = 1,     // the value is unusable (bit 0)
    W_NE_NM = 2,        // no parameter: the unset marker 10000 was used
    W_I2G_APR_NM = 3,   // inosine taken as guanine
    W_ICLS_NM = 4,      // inosine stacking table used for a loop's closing step
    W_ILS_NM = 5,       // inosine loop estimated as a generic loop
    W_INLSTACK_NM = 6,  // stacks inside a gapped loop were counted
    E_INPUT_NM = 7,     // input strands rejected
    E_LOWID_NM = 8      // identity of the two strands too low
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
