/*
 * Pulls numbers out of free text for the data readers. read_float and scan_int first skip to the
 * next digit or minus sign, convert from there, and then move the cursor by their own narrower
 * rule, so the cursor can stop inside what was converted, for example at an exponent's sign.
 * decimal_end marks how far a plain decimal reaches for convert_real, and convert_int clamps to
 * the 32-bit range. read_int adds the single fatal check, on empty text. The two path routines
 * build data-directory prefixes.
 */
#include "datafiles/scanners.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "dgdh/fatal.h"

namespace NearestNeighbour {

namespace {

// The cast to unsigned char keeps isdigit defined for negative char values.
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Moves to the next digit, "-" or the end of the text: "+" and "." before a number are separators.
const char* skip_to_number(const char* p) {
    while (*p != '\0' && !is_digit(*p) && *p != '-') ++p;
    return p;
}

}  // namespace

const char* decimal_end(const char* p) {
    const char* q = p;
    if (*q == '-' || *q == '+') ++q;
    bool digits = false;
    while (is_digit(*q)) ++q, digits = true;
    if (*q == '.') {
        ++q;
        while (is_digit(*q)) ++q, digits = true;
    }
    // A sign or dot with no digit, such as "-" or "-.", is no number, so the caller gets p back
    // and reads 0.
    if (!digits) return p;
    // The exponent counts only when a digit follows its optional sign: in "1e" the number ends
    // after "1", so the value is 1.
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '-' || *e == '+') ++e;
        if (is_digit(*e)) {
            while (is_digit(*e)) ++e;
            q = e;
        }
    }
    return q;
}

namespace {

// The C conversion of a decimal real, rounded to single precision (0 when there is no number).
float convert_real(const char* p) {
    const char* end = decimal_end(p);
    if (end == p) return 0.0f;
    double d = 0.0;
    // std::from_chars does not take a leading "+", which decimal_end allows, so it is stepped over
    // here.
    const char* first = (*p == '+') ? p + 1 : p;
    const auto res = std::from_chars(first, end, d, std::chars_format::general);
    // from_chars leaves d unchanged when the value is beyond double, as in "-1e999"; strtod then
    // gives the C result, here -HUGE_VAL.
    if (res.ec == std::errc::result_out_of_range)
        d = std::strtod(std::string(p, end).c_str(), nullptr);
    // Values that fit a double but not a float become infinities: "1e300" gives +infinity.
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(d);
}

// The C conversion of a decimal integer, held to the 32-bit range.
int convert_int(const char* p) {
    bool negative = false;
    if (*p == '-' || *p == '+') negative = (*p++ == '-');
    long long v = 0;
    for (; is_digit(*p); ++p) {
        v = v * 10 + (*p - '0');
        // Capping the running value at INT_MAX + 1 keeps long digit runs from overflowing, and
        // still lets "-99999999999" end at exactly INT_MIN.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    // A positive value at the cap comes back as INT_MAX.
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(v);
}

}  // namespace

float read_float(const char*& cursor) {
    const char* p = skip_to_number(cursor);
    const float value = convert_real(p);
    // The cursor passes digits, dots and "e" but never a sign after the first: "1e-6 z" leaves "-6
    // z", and "1.2.3" is passed whole.
    if (*p == '-') ++p;
    while (is_digit(*p) || *p == '.' || *p == 'e' || *p == 'E') ++p;
    cursor = p;
    return value;
}

int scan_int(const char*& cursor) {
    const char* p = skip_to_number(cursor);
    const int value = convert_int(p);
    if (*p == '-') ++p;
    while (is_digit(*p)) ++p;
    cursor = p;
    return value;
}

int read_int(const char*& cursor) {
    // Only an empty rest is fatal; text with no digit still reads as 0 through scan_int.
    if (*cursor == '\0') raise_fatal("\nError SimpleParams::read_int(): wrong parameter!");
    return scan_int(cursor);
}

std::string directory_of(const std::string& path) {
    // Both separators count, in any mix: "C:\\lib/x\\veltrane.dll" gives "C:\\lib/x\\".
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string normalise_directory(const std::string& directory) {
    if (directory.empty()) return "./";
    const char last = directory.back();
    return (last == '/' || last == '\\') ? directory : directory + "/";
}

}  // namespace NearestNeighbour
