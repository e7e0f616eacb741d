#include "thd_correct/concentration.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "datafiles/scanners.h"
#include "veltrane/veltrane.h"

namespace NearestNeighbour {

namespace {

struct TUnit {
    std::string_view name;
    long double per_mol;  // units in one mol/l
};

// "µ" is accepted both as the micro sign (U+00B5) and as the Greek letter mu (U+03BC).
constexpr TUnit kUnits[] = {
    {"", 1.0L},          {"M", 1.0L},         {"mM", 1e3L}, {"uM", 1e6L},
    {"\xC2\xB5M", 1e6L}, {"\xCE\xBCM", 1e6L}, {"nM", 1e9L},
};

// What each quantity is called in messages, its limits in mol/l, and the range melting
// experiments use (the unit hint picks a unit that puts the value inside it).
struct TLimits {
    const char* name;
    double impossible_above;  // no solution holds more
    double unusual_above;     // 0: no warning
    double typical_low, typical_high;
    bool strands;  // a strand concentration: nM and uM before mM in the hint
};

// Sodium chloride dissolves to about 6 mol/l; magnesium chloride to about 5, but a melting
// buffer with 1 mol/l of it (or of dNTP, or 0.1 mol/l of oligonucleotide) is no longer one.
// Melting experiments stay within 1 mol/l Na+, 0.2 mol/l Mg2+ (0.6 in the widest salt
// studies), 0.1 mol/l dNTP and 10 mmol/l of strands; the hint ranges are the common buffers.
constexpr TLimits kLimits[] = {
    {"[Na+]", 5.0, 0.0, 1e-3, 1.0, false},
    {"[Mg2+]", 1.0, 0.2, 1e-5, 0.1, false},
    {"[dNTP]", 1.0, 0.1, 1e-5, 0.05, false},
    {"the total strand concentration", 0.1, 0.01, 1e-8, 1e-5, true},
    {"the strand 1 concentration", 0.1, 0.01, 1e-8, 1e-5, true},
    {"the strand 2 concentration", 0.1, 0.01, 1e-8, 1e-5, true},
};

// The value as a short decimal (%g with up to 6 digits).
std::string shortest(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// The value v, just above the limit, with as many digits as show it differs from the limit's
// text (0.2000001 is not written "0.2" beside "at most 0.2").
std::string above(double v, double limit) {
    char text[40];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::string(text) != shortest(limit)) break;
    }
    return text;
}

// The value written with the unit it was probably meant in: the first unit that puts it in the
// typical range of its quantity (nM, uM, mM for strands; mM, uM for salts).
std::string meant(const TLimits& l, double v, const std::string& text) {
    static constexpr std::pair<const char*, double> salts[] = {{"mM", 1e-3}, {"uM", 1e-6}};
    static constexpr std::pair<const char*, double> strands[] = {
        {"nM", 1e-9}, {"uM", 1e-6}, {"mM", 1e-3}};
    const auto* first = l.strands ? strands : salts;
    const std::size_t n = l.strands ? 3 : 2;
    for (std::size_t k = 0; k < n; ++k) {
        const double in_mol = v * first[k].second;
        if (in_mol >= l.typical_low && in_mol <= l.typical_high) return text + first[k].first;
    }
    return text + first[0].first;
}

static_assert(kQNa == VELTRANE_QUANTITY_NA && kQMg == VELTRANE_QUANTITY_MG &&
                  kQDntp == VELTRANE_QUANTITY_DNTP && kQOligo == VELTRANE_QUANTITY_OLIGO &&
                  kQTop == VELTRANE_QUANTITY_TOP && kQBot == VELTRANE_QUANTITY_BOT,
              "quantities as the public header numbers them");
static_assert(kConcentrationOk == VELTRANE_CONDITIONS_OK &&
                  kConcentrationWarning == VELTRANE_CONDITIONS_WARNING &&
                  kConcentrationRefused == VELTRANE_CONDITIONS_REFUSED,
              "verdicts as the public header numbers them");

}  // namespace

bool known_quantity(int quantity) { return quantity >= kQNa && quantity <= kQBot; }

int check_concentration(int quantity, float mol_per_l, std::string& message) {
    message.clear();
    if (!known_quantity(quantity)) {
        message = "unknown concentration " + std::to_string(quantity);
        return kConcentrationRefused;
    }
    const TLimits& l = kLimits[quantity];
    const double v = mol_per_l;
    if (!std::isfinite(v)) {
        message = "'" + shortest(v) + "' is not a finite concentration";
        return kConcentrationRefused;
    }
    if (v < 0) {
        message = std::string(l.name) + " cannot be negative";
        return kConcentrationRefused;
    }
    // Limits compared in single precision: a user's "0.2" is the float 0.2, not above 0.2.
    if (mol_per_l > static_cast<float>(l.impossible_above)) {
        const std::string text = above(v, l.impossible_above);
        message = text + " mol/l is not a possible concentration; did you mean " +
                  meant(l, v, text) + "?";
        return kConcentrationRefused;
    }
    if (l.unusual_above > 0 && mol_per_l > static_cast<float>(l.unusual_above)) {
        const std::string text = above(v, l.unusual_above);
        message = text + " mol/l is far above what melting experiments use for " + l.name +
                  " (at most " + shortest(l.unusual_above) +
                  " mol/l); computed as given; did you mean " + meant(l, v, text) + "?";
        return kConcentrationWarning;
    }
    return kConcentrationOk;
}

int read_concentration(int quantity, std::string_view text, float& mol_per_l,
                       std::string& message) {
    message.clear();
    const std::string copy(text);
    if (copy.find('\0') != std::string::npos) {
        message = "'" + copy.substr(0, copy.find('\0')) +
                  "...' holds a NUL byte; a concentration is a number with an optional unit";
        return kConcentrationRefused;
    }
    // Blanks around the word are not part of it: " 50mM", "50mM " and "50mM\r" read as "50mM".
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0, end = copy.size();
    while (begin < end && blank(copy[begin])) ++begin;
    while (end > begin && blank(copy[end - 1])) --end;
    const std::string word = copy.substr(begin, end - begin);
    if (word.empty()) {
        message = "no value; give a number in mol/l or with a unit: " +
                  std::string(VELTRANE_CONCENTRATION_UNITS);
        return kConcentrationRefused;
    }
    // A plain decimal only: strtold alone would also take hexadecimal, "inf" and "nan".
    const char* digits = word.c_str() + (word[0] == '-' || word[0] == '+');
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        message = "'" + copy + "' is hexadecimal; write the concentration in decimals";
        return kConcentrationRefused;
    }
    const char* stop = decimal_end(word.c_str());
    char* word_end = nullptr;
    if (stop == word.c_str() && !std::isfinite(std::strtold(word.c_str(), &word_end)) &&
        word_end != word.c_str()) {
        message = "'" + copy + "' is not a finite concentration";  // "nan", "inf", "-infinity"
        return kConcentrationRefused;
    }
    if (stop == word.c_str()) {
        message = "'" + copy + "' is not a concentration; give a number in mol/l or with a unit: " +
                  VELTRANE_CONCENTRATION_UNITS;
        return kConcentrationRefused;
    }
    // The number is read as a long double and narrowed once, so that every bare number keeps
    // its exact single-precision value.
    const std::string digits_only(word.c_str(), stop);
    errno = 0;
    const long double number = std::strtold(digits_only.c_str(), nullptr);
    const bool underflow = (number == 0 && errno == ERANGE);
    std::string_view unit(stop);
    while (!unit.empty() && blank(unit.front())) unit.remove_prefix(1);  // "50 mM" as one word
    const TUnit* found = nullptr;
    for (const TUnit& u : kUnits)
        if (u.name == unit) found = &u;
    if (!found) {
        message =
            "'" + copy + "' has the unit '" + std::string(unit) +
            "', which is not a concentration unit; accepted units: " + VELTRANE_CONCENTRATION_UNITS;
        return kConcentrationRefused;
    }
    // Division by an exact power of ten rounds once: 50mM is the same number as 0.05.
    const long double value = number / found->per_mol;
    if (!std::isfinite(value)) {
        message = "'" + copy + "' is not a finite concentration";
        return kConcentrationRefused;
    }
    if (std::fabs(value) > FLT_MAX) {
        message = "'" + copy + "' is beyond single precision (at most " + shortest(FLT_MAX) +
                  " mol/l); no concentration is that large";
        return kConcentrationRefused;
    }
    if (underflow || (value != 0 && std::fabs(value) < FLT_MIN)) {
        message = "'" + copy + "' is below single precision (the smallest non-zero value is " +
                  shortest(FLT_MIN) + " mol/l); give 0 for none";
        return kConcentrationRefused;
    }
    const float narrowed = static_cast<float>(value);
    const int verdict = check_concentration(quantity, narrowed, message);
    if (verdict == kConcentrationRefused && narrowed < 0) message += " (" + copy + ")";
    if (verdict != kConcentrationRefused) mol_per_l = narrowed;
    return verdict;
}

bool known_factor(int factor) { return factor == 1 || factor == 2 || factor == 4; }

int check_factor(int factor, std::string& message) {
    if (known_factor(factor)) {
        message.clear();
        return kConcentrationOk;
    }
    message =
        "the strand factor is 1 (one self-complementary strand), 2 (one strand in excess) or 4 "
        "(equal strands)";
    return kConcentrationRefused;
}

int check_strand_concentrations(float top, float bottom, std::string& message) {
    if ((top > 0) == (bottom > 0)) {
        message.clear();
        return kConcentrationOk;
    }
    message = "the strand concentrations are used only as a pair; give both";
    return kConcentrationRefused;
}

}  // namespace NearestNeighbour
