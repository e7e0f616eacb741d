#pragma once
// The registry entries that make the library findable: five keys under the classes root.
#include <string>

#include "veltrane/veltrane.h"

namespace NearestNeighbour {

// Caption of the registration message boxes.
extern const char* const kRegistrationCaption;

// Writes the five rows (row 2: library_path); on failure removes them again, reports, E_FAIL.
HRESULT register_server(const std::string& library_path);
// Registers the library file that holds this code (E_FAIL without a message when its path is unknown).
HRESULT register_this_library();
// Deletes the five keys, last row first; S_FALSE when any deletion failed.
HRESULT unregister_server();

}  // namespace NearestNeighbour
