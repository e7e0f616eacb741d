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

}  // namespace

HRESULT register_server(const std::string& library_path) {
    // The five rows go in as one transaction: all of them, or (on failure) nothing.
    Platform::TRegChange change;
    for (const TRegRow& row : kRegistration)
        change.set.emplace_back(row.key, row.value ? std::string(row.value) : library_path);
    if (Platform::reg_apply(change, nullptr) != Platform::REG_OK) {
        Platform::message_box("Cannot succefully register Veltrane server !", kRegistrationCaption,
                              true);
        return E_FAIL;
    }
    Platform::message_box("Veltrane Server registered!", kRegistrationCaption, false);
    return S_OK;
}

HRESULT register_this_library() {
    std::string path;
    if (!Platform::module_path(path)) return E_FAIL;
    return register_server(path);
}

HRESULT unregister_server() {
    // The five keys go out as one transaction, last row first.
    Platform::TRegChange change;
    for (int row = kRows - 1; row >= 0; --row) change.remove.emplace_back(kRegistration[row].key);
    std::vector<int> removed;
    if (Platform::reg_apply(change, &removed) != Platform::REG_OK) {
        // The store cannot be read or written: nothing was removed, and the caller is told so.
        Platform::message_box(
            "Cannot unregister Veltrane server: the registry store cannot be changed !",
            kRegistrationCaption, true);
        return E_FAIL;
    }
    for (const int rc : removed)
        if (rc != Platform::REG_OK) return S_FALSE;
    return S_OK;
}

}  // namespace NearestNeighbour
