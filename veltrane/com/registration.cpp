#include "com/registration.h"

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
    for (const TRegRow& row : kRegistration) {
        const std::string value = row.value ? std::string(row.value) : library_path;
        if (Platform::reg_set_default(row.key, value) != Platform::REG_OK) {
            unregister_server();
            Platform::message_box("Cannot succefully register Veltrane server !",
                                  kRegistrationCaption, true);
            return E_FAIL;
        }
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
    bool all_deleted = true;
    for (int row = kRows - 1; row >= 0; --row)
        if (Platform::reg_delete_key(kRegistration[row].key) != Platform::REG_OK) all_deleted = false;
    return all_deleted ? S_OK : S_FALSE;
}

}  // namespace NearestNeighbour
