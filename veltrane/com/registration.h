#pragma once
// The registry entries that make the library findable: five keys under the classes root.
#include <string>

#include "veltrane/veltrane.h"

namespace NearestNeighbour {

// Caption of the registration message boxes.
extern const char* const kRegistrationCaption;

// Writes the five rows (row 2: library_path) in one transaction; on failure writes nothing,
// reports, E_FAIL.
HRESULT register_server(const std::string& library_path);
// Registers the library file that holds this code (E_FAIL without a message when its path is
// unknown).
HRESULT register_this_library();
// Deletes the five keys, last row first, in one transaction: S_OK all deleted, S_FALSE some were
// missing or kept by subkeys (the others deleted), E_FAIL with a message when the store cannot be
// changed.
HRESULT unregister_server();

}  // namespace NearestNeighbour
