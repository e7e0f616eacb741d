#include "cli/concentration.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace veltrane_cli {

const char* const kConcentrationUnits = "M, mM, uM, \xC2\xB5M, nM (a bare number is mol/l)";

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

}  // namespace

bool parse_concentration(std::string_view text, float& mol_per_l, std::string& error) {
    // The number is read as a long double and narrowed, as the option parser did before
    // units existed, so that every bare number keeps its exact value.
    const std::string copy(text);
    char* end = nullptr;
    const long double number = std::strtold(copy.c_str(), &end);
    if (end == copy.c_str()) {
        error = "'" + copy + "' is not a concentration; give a number in mol/l or with a unit: " +
                kConcentrationUnits;
        return false;
    }
    std::string_view unit(end);
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);  // "50 mM" as one word
    const TUnit* found = nullptr;
    for (const TUnit& u : kUnits)
        if (u.name == unit) found = &u;
    if (!found) {
        error = "'" + copy + "' has the unit '" + std::string(unit) +
                "', which is not a concentration unit; accepted units: " + kConcentrationUnits;
        return false;
    }
    // Division by an exact power of ten rounds once: 50mM is the same number as 0.05.
    const long double value = number / found->per_mol;
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) {
        error = "'" + copy + "' is not a finite concentration";
        return false;
    }
    mol_per_l = static_cast<float>(value);
    return true;
}

}  // namespace veltrane_cli
