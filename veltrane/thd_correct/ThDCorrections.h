#pragma once
// Reaction conditions, their concentration and salt corrections, the linear MChip
// correction and the melting-temperature solvers of a duplex.
#include <cstdint>
#include <iostream>
#include <string>

#include "dgdh/TdGdH.h"
#include "dgdh/units.h"
#include "veltrane/TReactionConditions.h"

namespace NearestNeighbour {

// What the salt models need to know of a duplex: its aligned columns, and for the
// magnesium model its base pairs and how many of them are G.C.
struct TDuplexSize {
    std::uint32_t columns;       // columns from the first to the last holding two letters (salt N)
    std::uint32_t pairs = 0;     // base pairs; 0 = not known
    std::uint32_t gc_pairs = 0;  // G.C pairs among them
    TDuplexSize(std::uint32_t n) : columns(n) {}  // NOLINT: a column count alone converts
    TDuplexSize(std::uint32_t n, std::uint32_t p, std::uint32_t gc)
        : columns(n), pairs(p), gc_pairs(gc) {}
};

class ThDCorrections {
  public:
    static constexpr float R =
        static_cast<float>(kGasConstant);  // cal/(mol K), used as R * kKcalPerCal kcal/(mol K)
    static constexpr float T0 =
        static_cast<float>(kT0);  // kelvin at 0 C (net operations and their bracket)
    static constexpr std::uint8_t kSelfComplementary =
        1;  // OligCFactor of one strand species pairing with itself
    // Symmetry term of a self-complementary duplex, kcal/(mol K): -1.4 cal/(mol K), dH 0
    // (SantaLucia 1998, Proc Natl Acad Sci USA 95:1460), i.e. +0.43 kcal/mol at 37 C.
    static constexpr double kSymmetryEntropy = -1.4 / kCalPerKcal;
    static constexpr int kSaltDefault = 0;  // kSaltEntropyPerPhosphate*(N-1)*ln[Na+ equivalent]
    static constexpr int kSaltOwczarzy2008 = 1;  // Owczarzy 2008 (Mg2+) / 2004 (Na+), on 1/Tm

    // Both coefficient pairs zeroed, then init(0).
    ThDCorrections();

    // Default conditions: 1 mol/l Na+, oligo c mol/l (0.0001 when c <= 0), factor 4, no MChip
    // correction.
    void init(float c);
    // Where the refusal and error messages go (standard error unless set); not owned.
    void set_message_stream(std::ostream* out) { messages_ = out ? out : &std::cerr; }
    // A copy with another strand factor (1, 2 or 4), as set_conditions would make it.
    ThDCorrections with_factor(std::uint8_t factor) const;
    // Recomputes RlnC and lnNa after a change of the conditions (drops Mg and dNTP when dNTP > Mg).
    void update_derived();
    // R * kKcalPerCal * ln of the effective strand concentration, kcal/(mol K).
    double concentration_term() const;

    // Accepts checked conditions: 0 accepted, 1 a required parameter missing, 2 wrong values
    // (negative, NaN or infinite, a strand factor other than 1, 2 or 4); on failure the
    // conditions stay unchanged.
    int set_conditions(const TReactionConditions& c);
    // Reads the conditions from a ".prm" file; false when it cannot be opened; bad values raise
    // TFatalError. Either failure leaves the conditions unchanged.
    bool reset_all(const char* path);
    // Reads the conditions from exactly the file named path, which must end in ".prm": numbers
    // without units, OligCFactor 1, 2 or 4, every concentration checked as check_concentration
    // checks it. Returns a TConcentrationVerdict: refused (conditions unchanged, error says
    // why), warning (taken; error holds the warnings, one per line) or ok.
    int read_conditions_file(const std::string& path, std::string& error);
    // Copy of the current conditions.
    TReactionConditions get_conditions() const { return cond_; }

    // Built-in MChip coefficients for type 0, 1 or 2; any other type: message, type 0, coefficients
    // kept.
    void setMChip_corrections(std::uint8_t type);
    // User coefficients: g points to (aG, bG), h to (aH, bH); sets type 3.
    void setMChip_user_corrections(const float* g, const float* h);
    // Writes (aG, bG) to g and (aH, bH) to h (two reals each); returns the MChip type.
    std::uint8_t getMChip_corrections(float* g, float* h) const;
    // dG := aG*dG + bG, dH := aH*dH + bH; flags unchanged.
    void apply_MChip_corrections(TdGdH& d) const;

    // Chooses the salt model (kSaltDefault or kSaltOwczarzy2008); false and unchanged for any
    // other.
    bool set_salt_model(int model);
    // The salt model in force.
    int salt_model() const { return salt_model_; }

    // Default salt correction of the duplex entropy for N aligned columns, kcal/(mol K).
    double salt_entropy(std::uint32_t N) const;
    // Salt correction of the entropy per base pair of a folded strand, kcal/(mol K): the default
    // term's kSaltEntropyPerPhosphate * ln[Na+ equivalent], whatever the salt model in force.
    double salt_entropy_per_pair() const { return kSaltEntropyPerPhosphate * lnNa_ * kKcalPerCal; }
    // Shift of 1/Tm (1/K) from 1 mol/l Na+ under the Owczarzy model; NaN when it does not apply.
    double owczarzy_inverse_tm_shift(const TDuplexSize& size) const;
    // Salt correction of duplex d's entropy under the model in force, kcal/(mol K); NaN when
    // undefined.
    double salt_term(const TdGdH& d, const TDuplexSize& size) const;
    // Entropy of duplex d under the conditions: tabulated + salt (+ symmetry for factor 1),
    // kcal/(mol K).
    double duplex_entropy(const TdGdH& d, const TDuplexSize& size) const;
    // True when the salt model in force gives a value for this duplex under the conditions.
    bool salt_defined(const TDuplexSize& size) const;
    // Two-state melting temperature in C of the corrected duplex d; writes its entropy.
    float getTm(const TdGdH& d, const TDuplexSize& size, float& dS) const;
    // Concentrations (CA, CB) of strand 1 and strand 2, mol/l (factor 1: both the one species'
    // total).
    void strand_concentrations(double& CA, double& CB) const;
    // Apparent free energy (kcal/mol) of duplex formation at T C when the strands fold with A and
    // B.
    float get_dGm_net(const TdGdH& d, const TDuplexSize& size, const TdGdH& A, const TdGdH& B,
                      float T) const;
    // Function of the absolute temperature T whose root is the net melting temperature.
    double net_balance(double CA, double CB, const TDuplexSize& size, const TdGdH& d,
                       const TdGdH& A, const TdGdH& B, double T) const;
    // Net melting temperature in C with strand structures A and B; -T0 when no single root in
    // 0..100 C.
    long double getTm_net(const TdGdH& d, const TDuplexSize& size, const TdGdH& A,
                          const TdGdH& B) const;

    double RlnC() const { return RlnC_; }  // concentration term, kcal/(mol K)
    double lnNa() const { return lnNa_; }  // ln of the equivalent sodium concentration (mol/l)
    float Tref() const { return Tref_; }   // 310.15 K
    std::uint8_t MChip_type() const {
        return MChip_type_;
    }  // 0 none, 1 and 2 built-in, 3 user-given

  private:
    TReactionConditions cond_;  // the conditions
    double RlnC_;               // kcal/(mol K)
    double lnNa_;               // ln(mol/l)
    float Tref_;                // kelvin
    std::uint8_t MChip_type_;
    float aG_, bG_;                        // dG' = aG*dG + bG
    float aH_, bH_;                        // dH' = aH*dH + bH
    int salt_model_ = kSaltDefault;        // salt model in force
    std::ostream* messages_ = &std::cerr;  // messages go here
};

}  // namespace NearestNeighbour
