#pragma once
// The marquon program: the command line, then the run; every error ends here as a message on
// standard error and exit status 1.

#include "driver/run.h"

// The whole program run; returns the exit status.
int marquon_main(int argc, char* argv[], const TRunHooks& hooks = {});
