#include "com/TNemMessagePacketImpl.h"

#include <new>

#include "com/com_counts.h"
#include "com/com_unknown.h"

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
    return query_own_interface<INemMessagePacket>(this, IID_INemMessagePacket, iid, out);
}

uint32_t TNemMessagePacketImpl::AddRef() { return add_reference(refs); }

uint32_t TNemMessagePacketImpl::Release() { return release_reference(this, refs); }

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
