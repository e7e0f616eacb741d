/*
 * Wraps one copied message record as an INemMessage. Reference counting and interface lookup go
 * through the shared com helpers, and the object counts as live for the library from construction
 * to destruction. The accessors read the record directly. The text form is built from the record
 * on first request and cached, so get_text_length and get_text report the same string.
 */
#include "com/TNemMessageImpl.h"

#include <cstring>

#include "com/com_counts.h"
#include "com/com_unknown.h"

namespace NearestNeighbour {

TNemMessageImpl::TNemMessageImpl(const TNemMessageInfo& record) : info(record) { object_created(); }

TNemMessageImpl::~TNemMessageImpl() { object_destroyed(); }

HRESULT TNemMessageImpl::QueryInterface(REFIID iid, void** out) {
    return query_own_interface<INemMessage>(this, IID_INemMessage, iid, out);
}

uint32_t TNemMessageImpl::AddRef() { return add_reference(refs); }

uint32_t TNemMessageImpl::Release() { return release_reference(this, refs); }

uint8_t TNemMessageImpl::get_state() { return info.state; }

void TNemMessageImpl::get_coordinates(int32_t* start1, int32_t* start2, int32_t* end1,
                                      int32_t* end2) {
    std::int32_t c[4];
    info.coordinates(c[0], c[1], c[2], c[3]);
    if (start1) *start1 = c[0];
    if (start2) *start2 = c[1];
    if (end1) *end1 = c[2];
    if (end2) *end2 = c[3];
}

int32_t TNemMessageImpl::message_is_ok() { return info.is_ok() ? 1 : 0; }

int32_t TNemMessageImpl::has_flag(uint8_t code) {
    const auto flags = static_cast<std::uint32_t>(info.flags);
    // Codes 0 and 1 both test bit 0, with opposite sense. Any other code tests bit (code mod 32),
    // so code 33 tests bit 1.
    if (code == 0) return (flags & 1u) == 0 ? 1 : 0;
    if (code == 1) return (flags & 1u) != 0 ? 1 : 0;
    return (flags >> (code % 32)) & 1u ? 1 : 0;
}

void TNemMessageImpl::build_text() {
    // The text is built once and then reused; a record whose text form is empty is built again on
    // the next call.
    if (!text.empty()) return;
    text.clear();
    info.to_text(text);
}

int32_t TNemMessageImpl::get_text_length() {
    try {
        build_text();
        return static_cast<int32_t>(text.size());
    } catch (...) {
        return 0;  // no memory for the text: nothing to read
    }
}

int32_t TNemMessageImpl::get_text(char* buffer, uint32_t size) {
    try {
        build_text();
    } catch (...) {
        return 0;
    }
    // The terminator must fit as well: a 5-character text needs size 6 or more, and nothing is
    // written otherwise.
    if (buffer == nullptr || text.size() >= size) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

}  // namespace NearestNeighbour
