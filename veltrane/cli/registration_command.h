#pragma once
// `veltrane register` and `veltrane unregister`: the library's registry entries.
#include <string>

namespace veltrane_cli {

// Registers (do_register) or unregisters the library file at path; the exit status.
int run_registration(const std::string& path, bool do_register);

}  // namespace veltrane_cli
