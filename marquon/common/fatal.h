#pragma once
// The one exit path of the program for fatal problems; called only by the program's main flow.

#include <string>

// Flushes standard output, writes the message to standard error and ends the process with status 1.
[[noreturn]] void fatal_exit(const std::string& message);
