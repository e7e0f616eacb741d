#pragma once
// The one exit path of the library for unrecoverable data or consistency errors.
#include <string>

namespace NearestNeighbour {

// Writes the message to standard error (it starts with its own line feed) and ends the process with status 1.
[[noreturn]] void fatal_exit(const std::string& message);

}  // namespace NearestNeighbour
