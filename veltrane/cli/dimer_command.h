#pragma once
// `veltrane dimer`: the most stable pairing of two strands of any lengths (or of one strand with
// itself), one pair from the command line or a batch of pairs, at the conditions given.
#include <string>
#include <vector>

#include "cli/condition_options.h"

namespace veltrane_cli {

// Options of `veltrane dimer`: the conditions as for tm, the mode, the report form, the strands.
struct TDimerOptions {
    std::string batch;
    std::string format = "text";
    std::string mode = "any";
    std::vector<std::string> strands;
};

// Runs `veltrane dimer` with the conditions of o; the exit status.
int run_dimer(TTmOptions& o, const TDimerOptions& d);

}  // namespace veltrane_cli
