#pragma once
// The IUnknown rules shared by the library's objects, as plain functions that each
// class's own QueryInterface, AddRef and Release call (the virtual tables stay theirs).
#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "veltrane/veltrane.h"

namespace NearestNeighbour {

// QueryInterface of an object with one interface: IUnknown or own_iid gives out := self
// seen as TInterface, one AddRef and S_OK; anything else out := null and E_NOINTERFACE.
template <class TInterface, class TObject>
HRESULT query_own_interface(TObject* self, const GUID& own_iid, REFIID iid, void** out) {
    if (out == nullptr) return E_NOINTERFACE;
    if (veltrane_guid_equal(&iid, &IID_IUnknown) || veltrane_guid_equal(&iid, &own_iid)) {
        *out = static_cast<TInterface*>(self);
        self->AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// AddRef: interlocked increment; the new count.
inline uint32_t add_reference(std::atomic<std::int32_t>& refs) {
    return static_cast<uint32_t>(Platform::interlocked_increment(refs));
}

// Release of a self-owning object: interlocked decrement; at 0 deletes self and returns 0.
template <class TObject>
uint32_t release_reference(TObject* self, std::atomic<std::int32_t>& refs) {
    const std::int32_t left = Platform::interlocked_decrement(refs);
    if (left > 0) return static_cast<uint32_t>(left);
    delete self;
    return 0;
}

}  // namespace NearestNeighbour
