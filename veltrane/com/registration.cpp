#include "com/registration.h"

#include <vector>

#include "platform/platform.h"

namespace NearestNeighbour {

const char* const kRegistrationCaption = "Veltrane API Library.1";

namespace {

constexpr int kRows = 5;

struct TRegRow {
    const char* key;    // under the classes root
    const char* value;  // default value; null: the library path
};

const TRegRow kRegistration[kRows] = {
    {"CLSID\\" VELTRANE_CLSID_TEXT, "MeltReaction_DNA"},
    {VELTRANE_INPROC_KEY, nullptr},
    {"CLSID\\" VELTRANE_CLSID_TEXT "\\ProgID", VELTRANE_PROGID},
    {VELTRANE_PROGID, "MeltReaction_DNA"},
    {VELTRANE_PROGID "\\CLSID", VELTRANE_CLSID_TEXT},
};

// A message box, or its line kept for the caller.
void say(const TRegistrationTarget& target, const char* text, bool error) {
    if (target.messages != nullptr)
        *target.messages += Platform::message_box_line(text, kRegistrationCaption, error);
    else
        Platform::message_box(text, kRegistrationCaption, error);
}

}  // namespace

TRegistrationTarget default_target() { return TRegistrationTarget{Platform::registry_path()}; }

HRESULT register_server(const std::string& library_path, const TRegistrationTarget& target) {
    // The five rows go in as one transaction: all of them, or (on failure) nothing.
    Platform::TRegChange change;
    for (const TRegRow& row : kRegistration)
        change.set.emplace_back(row.key, row.value ? std::string(row.value) : library_path);
    if (Platform::reg_apply_at(target.store, change, nullptr, target.messages) !=
        Platform::REG_OK) {
        say(target, "Cannot succefully register Veltrane server !", true);
        return E_FAIL;
    }
    say(target, "Veltrane Server registered!", false);
    return S_OK;
}

HRESULT register_this_library(const TRegistrationTarget& target) {
    std::string path;
    if (!Platform::module_path(path)) return E_FAIL;
    return register_server(path, target);
}

HRESULT unregister_server(const TRegistrationTarget& target) {
    // The five keys go out as one transaction, last row first.
    Platform::TRegChange change;
    for (int row = kRows - 1; row >= 0; --row) change.remove.emplace_back(kRegistration[row].key);
    std::vector<int> removed;
    if (Platform::reg_apply_at(target.store, change, &removed, target.messages) !=
        Platform::REG_OK) {
        // The store cannot be read or written: nothing was removed, and the caller is told so.
        say(target, "Cannot unregister Veltrane server: the registry store cannot be changed !",
            true);
        return E_FAIL;
    }
    for (const int rc : removed)
        if (rc != Platform::REG_OK) return S_FALSE;
    return S_OK;
}

}  // namespace NearestNeighbour
