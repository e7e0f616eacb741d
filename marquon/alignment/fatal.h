#pragma once
// The one exit path for fatal problems of marquon (options, files, alignment format).

#include <string>

// Writes the message to standard error and ends the process with exit status 1.
[[noreturn]] void fatal_exit(const std::string& message);
