/*
 * Implements the registrar. Each register or unregister call clears the kept text, builds a target
 * whose messages point at that text, and forwards to the registration functions, so get_text
 * afterwards returns only the messages of that last call. Any exception thrown on the way becomes
 * E_FAIL.
 */
#include "com/TRegistrarImpl.h"

#include <algorithm>
#include <cstring>

#include "com/com_counts.h"
#include "com/com_unknown.h"
#include "com/registration.h"
#include "platform/platform.h"

namespace NearestNeighbour {

namespace {

// The store named by the caller, else the default location.
TRegistrationTarget target_of(const char* store_path, std::string& messages) {
    // A null path and an empty path both select default_target().
    TRegistrationTarget t = store_path != nullptr && store_path[0] != '\0'
                                ? TRegistrationTarget{store_path}
                                : default_target();
    t.messages = &messages;
    return t;
}

}  // namespace

TRegistrarImpl::TRegistrarImpl() { object_created(); }

TRegistrarImpl::~TRegistrarImpl() { object_destroyed(); }

HRESULT TRegistrarImpl::QueryInterface(REFIID iid, void** out) {
    return query_own_interface<IVeltraneRegistrar>(this, IID_IVeltraneRegistrar, iid, out);
}

uint32_t TRegistrarImpl::AddRef() { return add_reference(refs); }

uint32_t TRegistrarImpl::Release() { return release_reference(this, refs); }

HRESULT TRegistrarImpl::register_server(const char* store_path) {
    try {
        text.clear();
        return register_this_library(target_of(store_path, text));
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TRegistrarImpl::unregister_server(const char* store_path) {
    try {
        text.clear();
        // The qualified name is needed because, inside this member, an unqualified
        // unregister_server would find the member itself rather than the namespace function.
        return NearestNeighbour::unregister_server(target_of(store_path, text));
    } catch (...) {
        return E_FAIL;
    }
}

uint32_t TRegistrarImpl::get_text(char* buffer, uint32_t size) {
    if (buffer != nullptr && size > 0) {
        // Copies at most size-1 bytes and terminates: a 10-byte text into size 4 gives 3 bytes
        // plus '\0'. The full length is returned either way, so a caller can see the truncation
        // and ask again with a larger buffer.
        const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<uint32_t>(text.size());
}

}  // namespace NearestNeighbour
