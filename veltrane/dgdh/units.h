#pragma once
// Physical constants and temperature conversions of the energy model, in one place.

namespace NearestNeighbour {

constexpr double kGasConstant = 1.9872;  // R, cal/(mol K)
constexpr double kT0 = 273.15;           // kelvin at 0 degrees Celsius
constexpr double kTref = 310.15;         // kelvin, 37 C: temperature of the tabulated free energies
// 0 K in degrees Celsius, single precision: the melting temperature of a result that has none.
constexpr float kAbsoluteZeroC = -static_cast<float>(kT0);
constexpr double kCalPerKcal =
    1000.0;  // cal in one kcal: R in kcal/(mol K) is kGasConstant / kCalPerKcal
constexpr double kKcalPerCal =
    0.001;  // kcal in one cal: the corrections write R in kcal/(mol K) as R * kKcalPerCal
constexpr long double kKcalPerCalExtended =
    0.001L;                                 // the same in extended precision (net free energy)
constexpr double kMillimolPerMol = 1000.0;  // mmol/l in one mol/l

// Salt correction of the duplex entropy: 0.368 cal/(mol K) per phosphate pair (N - 1 for N
// columns) per unit ln[Na+] (SantaLucia J Jr (1998) Proc Natl Acad Sci USA 95:1460-1465, eq. 4).
constexpr double kSaltEntropyPerPhosphate = 0.368;  // cal/(mol K)
// Free magnesium as equivalent sodium: [Na+]eq = [Na+] + 120 sqrt([Mg++] - [dNTP]) in mmol/l
// (von Ahsen N, Wittwer CT, Schutz E (2001) Clin Chem 47:1956-1961), i.e. 0.12 mol/l per
// sqrt(mmol/l) of free magnesium.
constexpr double kSodiumPerRootMg = 0.12;  // mol/l per sqrt(mmol/l)
// The melting-temperature range of the net operations, degrees Celsius, and the bracket width
// at which their bisection stops (kelvin).
constexpr double kMaxReactionC = 100.0;
constexpr double kTmBisectionWidth = 0.0001;

}  // namespace NearestNeighbour
