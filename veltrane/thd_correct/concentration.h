#pragma once
// Concentrations as a user writes them (a number in mol/l, or a number with a unit) and the
// limits of what a solution can hold and what melting experiments use: the one rule the
// program and the Python package ask through IMeltConditions.
#include <string>
#include <string_view>

namespace NearestNeighbour {

// The concentrations of the reaction conditions (VELTRANE_QUANTITY_* of the public header).
enum TQuantity : int { kQNa = 0, kQMg = 1, kQDntp = 2, kQOligo = 3, kQTop = 4, kQBot = 5 };

// Outcome of reading or checking a concentration (VELTRANE_CONCENTRATION_* of the header).
enum TConcentrationVerdict : int {
    kConcentrationOk = 0,       // usable as it is
    kConcentrationWarning = 1,  // usable, but far outside what melting experiments use
    kConcentrationRefused = 2   // not a concentration, or not one a solution can hold
};

// True for one of the six quantities.
bool known_quantity(int quantity);

// Reads text as a concentration of quantity in mol/l: a bare number is mol/l; a number followed
// by M, mM, uM, µM or nM (spaces around the number and before the unit allowed) is scaled. Then
// checks it as check_concentration does. Refused (value untouched) when text is not a number,
// carries another unit, is not finite or beyond single precision; message says why, or what
// the warning is about.
int read_concentration(int quantity, std::string_view text, float& mol_per_l, std::string& message);

// Checks a concentration of quantity in mol/l: refused when negative, not finite, or above what
// a solution can hold ([Na+] 5 mol/l, [Mg2+] and [dNTP] 1 mol/l, strands 0.1 mol/l); a warning
// above what melting experiments use ([Mg2+] 0.2 mol/l, [dNTP] 0.1 mol/l, strands 0.01 mol/l),
// naming the unit the value was probably meant in.
int check_concentration(int quantity, float mol_per_l, std::string& message);

// True for a strand factor the melting temperature knows: 1 (one self-complementary strand),
// 2 (one strand in excess) or 4 (equal strands).
bool known_factor(int factor);
// Checks a strand factor: refused (message says which are known) unless known_factor.
int check_factor(int factor, std::string& message);
// Checks the strand concentrations top and bottom (mol/l, 0 not given): they are used only as a
// pair, so one without the other is refused.
int check_strand_concentrations(float top, float bottom, std::string& message);

}  // namespace NearestNeighbour
