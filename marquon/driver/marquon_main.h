#pragma once
// The marquon program: options, the per-column scoring loop, the cut-off and the report.

#include <ostream>
#include <string>

#include "driver/column_scorer.h"

// How a run is carried out where it differs from a plain single-process run.
struct TRunHooks {
    TScoreAll score_all;       // the column loop; score_columns in this process when empty
    bool writes_files = true;  // false: the -p and -b files are neither opened nor written
};

// Prints the usage text (with the program path of the run) and ends the process with status.
[[noreturn]] void usage(std::ostream& out, const std::string& program, int status);

// The whole program run; returns the exit status (errors end the process with status 1).
int marquon_main(int argc, char* argv[], const TRunHooks& hooks = {});
