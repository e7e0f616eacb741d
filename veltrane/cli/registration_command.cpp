/*
 * Opens the library at path, then registers or unregisters it and maps the outcome to an exit
 * status.
 */
#include "cli/registration_command.h"

#include "cli/program_output.h"
#include "veltrane/client.h"

namespace veltrane_cli {

int run_registration(const std::string& path, bool do_register) {
    veltrane::client::TLibrary lib;
    std::string error;
    if (!lib.open(path, error)) return fail(error);
    // A failed registration returns 1 without a message of its own.
    if (do_register) return lib.register_server() == S_OK ? 0 : 1;
    const HRESULT hr = lib.unregister_server();
    // S_FALSE means the entries were only partly present; what was found has been removed.
    if (hr == S_FALSE)
        return fail(
            "the library was not registered, or not completely; the entries found were removed");
    if (hr != S_OK) return fail("the registry store could not be changed; nothing was removed");
    return 0;
}

}  // namespace veltrane_cli
