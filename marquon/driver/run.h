#pragma once
// One run of the program: read, score, choose the cut-off, write the reports and files.

#include "driver/column_scorer.h"
#include "driver/run_settings.h"

// How a run is carried out where it differs from a plain single-process run.
struct TRunHooks {
    TScoreAll score_all;       // the column loop; score_columns in this process when empty
    bool writes_files = true;  // false: the output files are neither opened nor written
};

// Carries out the run the settings describe; returns the exit status. EFatalError (the message
// as printed) ends it, with every output file left as it was.
int run(const TRunSettings& settings, const TRunHooks& hooks);
