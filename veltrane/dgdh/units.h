#pragma once
// Physical constants and temperature conversions of the energy model, in one place.

namespace NearestNeighbour {

constexpr double kGasConstant = 1.9872;  // R, cal/(mol K)
constexpr double kT0 = 273.15;           // kelvin at 0 degrees Celsius
constexpr double kTref = 310.15;         // kelvin, 37 C: temperature of the tabulated free energies
constexpr double kCalPerKcal = 1000.0;   // cal in one kcal: R in kcal/(mol K) is kGasConstant / kCalPerKcal

}  // namespace NearestNeighbour
