#pragma once
// `veltrane fold`: one strand, or a batch of strands, folded at the conditions given.
#include <string>
#include <vector>

#include "cli/condition_options.h"
#include "cli/report_forms.h"
#include "veltrane/veltrane.h"

namespace veltrane_cli {

// Options of `veltrane fold`: the conditions as for tm, the report form, the strands.
struct TFoldOptions {
    std::string batch;
    std::string format = "text";
    std::vector<std::string> strands;
};

// The values of a fold record and its dot-bracket text, as the reports show them.
TFoldValues fold_values(const TFoldRecord& r, const char* structure);

// The reaction's IMeltFold; null (with a message) when the library is older than this program.
veltrane::client::TComPtr<IMeltFold> fold_interface(IMeltReaction* reaction);

// Runs `veltrane fold` with the conditions of o; the exit status.
int run_fold(TTmOptions& o, const TFoldOptions& f);

}  // namespace veltrane_cli
