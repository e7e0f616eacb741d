#include "com/TNemMessagePacketImpl.h"

#include <new>

#include "com/com_counts.h"
#include "platform/platform.h"

namespace NearestNeighbour {

TNemMessagePacketImpl::TNemMessagePacketImpl() { object_created(); }

TNemMessagePacketImpl::~TNemMessagePacketImpl() {
    for (TNemMessageImpl* m : messages) m->Release();
    object_destroyed();
}

TNemMessagePacketImpl* TNemMessagePacketImpl::create(
    const std::vector<TNemMessageInfo>& records) noexcept {
    TNemMessagePacketImpl* packet = new (std::nothrow) TNemMessagePacketImpl();
    if (packet == nullptr) return nullptr;
    try {
        packet->messages.reserve(records.size());
        for (const TNemMessageInfo& r : records) packet->messages.push_back(new TNemMessageImpl(r));
    } catch (...) {
        packet->Release();  // releases the messages made so far
        return nullptr;
    }
    return packet;
}

HRESULT TNemMessagePacketImpl::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_NOINTERFACE;
    if (veltrane_guid_equal(&iid, &IID_IUnknown) ||
        veltrane_guid_equal(&iid, &IID_INemMessagePacket)) {
        *out = static_cast<INemMessagePacket*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t TNemMessagePacketImpl::AddRef() {
    return static_cast<uint32_t>(Platform::interlocked_increment(refs));
}

uint32_t TNemMessagePacketImpl::Release() {
    const std::int32_t left = Platform::interlocked_decrement(refs);
    if (left > 0) return static_cast<uint32_t>(left);
    delete this;
    return 0;
}

int32_t TNemMessagePacketImpl::is_empty() { return messages.empty() ? 1 : 0; }

int32_t TNemMessagePacketImpl::count() { return static_cast<int32_t>(messages.size()); }

int32_t TNemMessagePacketImpl::get_message(int32_t index, INemMessage** out) {
    // The checks go through the object's own table, as a client would. The volatile
    // read hides the object's type from the compiler, which would otherwise call the
    // two methods of this final class directly and bypass the table.
    INemMessagePacket* volatile table_user = this;
    INemMessagePacket* const self = table_user;
    if (out == nullptr || index < 0 || index >= self->count() || self->is_empty()) return 0;
    TNemMessageImpl* m = messages[static_cast<std::size_t>(index)];
    m->AddRef();
    *out = m;
    return 1;
}

}  // namespace NearestNeighbour
