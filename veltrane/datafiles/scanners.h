#pragma once
// Number scanners shared by the parameter-file reader and the energy-data readers,
// and the data-directory path routines.
#include <string>

namespace NearestNeighbour {

// End of the plain decimal real written at text (sign, digits, fraction, exponent); text itself
// when no digit belongs to it. Hexadecimal, "inf" and "nan" are not plain decimals.
const char* decimal_end(const char* text);
// Skips to the next digit or "-", converts a C real there, moves the cursor past it; 0 when no
// digit.
float read_float(const char*& cursor);
// The same for a decimal integer; raises TFatalError "\nError SimpleParams::read_int(): wrong
// parameter!" when no text is left.
int read_int(const char*& cursor);
// read_int without the empty-text check, as the energy-data readers use it.
int scan_int(const char*& cursor);
// Directory part of a path, up to and including the last "/" or "\" (empty when there is none).
std::string directory_of(const std::string& path);
// A directory path ready for appending file names: "" -> "./", else a "/" appended unless it ends
// in "/" or "\".
std::string normalise_directory(const std::string& directory);

}  // namespace NearestNeighbour
