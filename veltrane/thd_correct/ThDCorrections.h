#pragma once
// Reaction conditions, their concentration and salt corrections, the linear MChip
// correction and the melting-temperature solvers of a duplex.
#include <cstdint>

#include "dgdh/TdGdH.h"
#include "dgdh/units.h"
#include "veltrane/TReactionConditions.h"

namespace NearestNeighbour {

class ThDCorrections {
public:
    static constexpr float R = static_cast<float>(kGasConstant);  // cal/(mol K), used as R*0.001 kcal/(mol K)
    static constexpr float T0 = static_cast<float>(kT0);          // kelvin at 0 C (net operations and their bracket)

    // Both coefficient pairs zeroed, then init(0).
    ThDCorrections();

    // Default conditions: 1 mol/l Na+, oligo c mol/l (0.0001 when c <= 0), factor 4, no MChip correction.
    void init(float c);
    // Recomputes RlnC and lnNa after a change of the conditions (drops Mg and dNTP when dNTP > Mg).
    void update_derived();
    // R*0.001*ln of the effective strand concentration, kcal/(mol K).
    double concentration_term() const;

    // Accepts checked conditions: 0 accepted, 1 a required parameter missing, 2 wrong values.
    int set_conditions(const TReactionConditions& c);
    // Reads the conditions from a ".prm" file; false when it cannot be opened; bad values end the process.
    bool reset_all(const char* path);
    // Copy of the current conditions.
    TReactionConditions get_conditions() const { return cond_; }

    // Built-in MChip coefficients for type 0, 1 or 2; any other type: message, type 0, coefficients kept.
    void setMChip_corrections(std::uint8_t type);
    // User coefficients: g points to (aG, bG), h to (aH, bH); sets type 3.
    void setMChip_user_corrections(const float* g, const float* h);
    // Writes (aG, bG) to g and (aH, bH) to h (two reals each); returns the MChip type.
    std::uint8_t getMChip_corrections(float* g, float* h) const;
    // dG := aG*dG + bG, dH := aH*dH + bH; flags unchanged.
    void apply_MChip_corrections(TdGdH& d) const;

    // Salt correction of the duplex entropy for N aligned columns, kcal/(mol K).
    double salt_entropy(std::uint32_t N) const;
    // Two-state melting temperature in C of the corrected duplex d over N columns; writes its entropy.
    float getTm(const TdGdH& d, std::uint32_t N, float& dS) const;
    // Concentrations (CA, CB) of strand 1 and strand 2, mol/l.
    void strand_concentrations(double& CA, double& CB) const;
    // Apparent free energy (kcal/mol) of duplex formation at T C when the strands fold with A and B.
    float get_dGm_net(const TdGdH& d, std::uint32_t N, const TdGdH& A, const TdGdH& B, float T) const;
    // Function of the absolute temperature T whose root is the net melting temperature.
    double net_balance(double CA, double CB, std::uint32_t N, const TdGdH& d, const TdGdH& A,
                       const TdGdH& B, double T) const;
    // Net melting temperature in C with strand structures A and B; -T0 when no single root in 0..100 C.
    long double getTm_net(const TdGdH& d, std::uint32_t N, const TdGdH& A, const TdGdH& B) const;

    double RlnC() const { return RlnC_; }        // concentration term, kcal/(mol K)
    double lnNa() const { return lnNa_; }        // ln of the equivalent sodium concentration (mol/l)
    float Tref() const { return Tref_; }         // 310.15 K
    std::uint8_t MChip_type() const { return MChip_type_; }  // 0 none, 1 and 2 built-in, 3 user-given

private:
    TReactionConditions cond_;  // the conditions
    double RlnC_;               // kcal/(mol K)
    double lnNa_;               // ln(mol/l)
    float Tref_;                // kelvin
    std::uint8_t MChip_type_;
    float aG_, bG_;             // dG' = aG*dG + bG
    float aH_, bH_;             // dH' = aH*dH + bH
};

}  // namespace NearestNeighbour
