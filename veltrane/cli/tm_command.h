#pragma once
// `veltrane tm`: one duplex from the command line, or a batch of duplexes, at the conditions
// given, with the net melting temperature of both strands folded when asked.
#include "cli/condition_options.h"

namespace veltrane_cli {

// Runs `veltrane tm` with the options of o; the exit status.
int run_tm(TTmOptions& o);

}  // namespace veltrane_cli
