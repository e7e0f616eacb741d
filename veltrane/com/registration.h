#pragma once
// The registry entries that make the library findable: five keys under the classes root.
#include <string>

#include "veltrane/veltrane.h"

namespace NearestNeighbour {

// Caption of the registration message boxes.
extern const char* const kRegistrationCaption;

// The store a registration changes and where its messages go.
struct TRegistrationTarget {
    std::string store;                // path of the store file; empty: none
    std::string* messages = nullptr;  // the message boxes' lines; null: standard error
};
// The default store (Platform::registry_path()), messages on standard error.
TRegistrationTarget default_target();

// Writes the five rows (row 2: library_path) in one transaction; on failure writes nothing,
// reports, E_FAIL.
HRESULT register_server(const std::string& library_path,
                        const TRegistrationTarget& target = default_target());
// Registers the library file that holds this code (E_FAIL without a message when its path is
// unknown).
HRESULT register_this_library(const TRegistrationTarget& target = default_target());
// Deletes the five keys, last row first, in one transaction: S_OK all deleted, S_FALSE some were
// missing or kept by subkeys (the others deleted), E_FAIL with a message when the store cannot be
// changed.
HRESULT unregister_server(const TRegistrationTarget& target = default_target());

}  // namespace NearestNeighbour
