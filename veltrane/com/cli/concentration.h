#pragma once
// Concentrations on the command line: a number in mol/l, or a number with a unit.
#include <string>
#include <string_view>

namespace veltrane_cli {

// The units a concentration may carry, as shown in messages and help.
extern const char* const kConcentrationUnits;

// Reads text as a concentration in mol/l: a bare number is mol/l; a number followed by M,
// mM, uM, µM or nM (a space between them allowed) is scaled. False with a reason when text
// is not a number, carries another unit, or is not finite (NaN, inf, beyond single precision).
bool parse_concentration(std::string_view text, float& mol_per_l, std::string& error);

}  // namespace veltrane_cli
