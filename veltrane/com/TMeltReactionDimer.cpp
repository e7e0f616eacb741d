// IMeltDimer of the reaction object: checks the arguments, forwards to the reaction's dimer
// search, copies the aligned strands into the caller's buffers and hands over the messages.
#include <cstring>
#include <new>
#include <string>

#include "com/TMeltReactionImpl.h"
#include "com/TNemMessagePacketImpl.h"

namespace NearestNeighbour {

namespace {

// Copies text and a NUL into out (may be null) when it fits in capacity, else an empty string.
void copy_aligned(const std::string& text, char* out, std::uint32_t capacity) {
    // A null buffer or a capacity of 0 is left alone. Otherwise the text plus its NUL must fit:
    // with capacity 5 a text of up to 4 characters is copied, and a text of 5 characters yields an
    // empty string rather than a cut one.
    if (out == nullptr || capacity == 0) return;
    if (text.size() < capacity) {
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = '\0';
    } else {
        out[0] = '\0';
    }
}

// A mode is accepted only when it lies in the closed range from VELTRANE_DIMER_ANY to
// VELTRANE_DIMER_END2, so the cast to TDimerMode further down receives only such values.
bool known_mode(int32_t mode) { return mode >= VELTRANE_DIMER_ANY && mode <= VELTRANE_DIMER_END2; }

}  // namespace

HRESULT TMeltReactionImpl::search_dimer(const char* strand1, uint32_t length1, const char* strand2,
                                        uint32_t length2, int32_t mode, TDimerRecord* result,
                                        char* aligned1, char* aligned2, uint32_t capacity,
                                        INemMessagePacket** packet) {
    if (packet) *packet = nullptr;
    if (result == nullptr) return E_POINTER;
    // The record and both aligned buffers are cleared before any argument is checked, so a caller
    // sees zeros and empty strings after every failing return except a null result.
    std::memset(result, 0, sizeof *result);
    copy_aligned(std::string(), aligned1, capacity);
    copy_aligned(std::string(), aligned2, capacity);
    if (strand1 == nullptr) return E_POINTER;
    if (!known_mode(mode)) return E_INVALIDARG;
    if (rules.energy_model() == nullptr) return E_FAIL;
    // The report is begun only after the arguments pass, and the single search always creates a
    // packet, even one with no messages.
    rules.begin_report();
    try {
        TDimer found;
        rules.search_dimer(strand1, length1, strand2, length2, static_cast<TDimerMode>(mode),
                           *result, found);
        copy_aligned(found.aligned1, aligned1, capacity);
        copy_aligned(found.aligned2, aligned2, capacity);
        if (packet) *packet = TNemMessagePacketImpl::create(rules.last_messages());
        return S_OK;
    } catch (const std::bad_alloc&) {
        // After an exception the rules object is reset before the error code is returned.
        rules.reset();
        return E_OUTOFMEMORY;
    } catch (...) {
        rules.reset();
        return E_FAIL;
    }
}

HRESULT TMeltReactionImpl::search_dimers(uint32_t count, int32_t mode, const char* strands1,
                                         const uint32_t* lengths1, const char* strands2,
                                         const uint32_t* lengths2, TDimerRecord* results,
                                         char* aligned1, char* aligned2, uint32_t stride,
                                         INemMessagePacket** packets, char* reasons,
                                         uint32_t reason_size) {
    // A count of 0 returns S_OK at once, before any pointer is checked or any buffer is touched.
    if (count == 0) return S_OK;
    if (strands1 == nullptr || lengths1 == nullptr || results == nullptr) return E_POINTER;
    // Packets and reason slots are cleared before the mode and model checks, so they read null and
    // empty after those failures. Slot k of reasons starts at k * reason_size.
    if (packets)
        for (uint32_t k = 0; k < count; ++k) packets[k] = nullptr;
    if (reasons && reason_size > 0)
        for (uint32_t k = 0; k < count; ++k) reasons[std::size_t(k) * reason_size] = '\0';
    if (!known_mode(mode)) return E_INVALIDARG;
    if (rules.energy_model() == nullptr) return E_FAIL;
    rules.begin_report();
    // The strands lie back to back in strands1 and strands2: s1 advances by lengths1[k] after each
    // pair, so with lengths 3 and 5 the second strand starts at offset 3.
    const char* s1 = strands1;
    const char* s2 = strands2;
    try {
        TDimer found;
        for (uint32_t k = 0; k < count; ++k) {
            // Without lengths2, n2 is 0, so the second strand goes to the search as null and s2
            // does not advance.
            const uint32_t n1 = lengths1[k], n2 = lengths2 ? lengths2[k] : 0;
            // Each aligned buffer holds slots of stride bytes, and stride also serves as the
            // capacity of each slot, so an aligned text must be shorter than stride to appear.
            const std::size_t at = static_cast<std::size_t>(k) * stride;
            rules.search_dimer(s1, n1, s2 != nullptr && n2 > 0 ? s2 : nullptr, n2,
                               static_cast<TDimerMode>(mode), results[k], found);
            copy_aligned(found.aligned1, aligned1 ? aligned1 + at : nullptr, stride);
            copy_aligned(found.aligned2, aligned2 ? aligned2 + at : nullptr, stride);
            // Unlike the single search, a packet is created only for a pair that produced
            // messages.
            if (packets && !rules.last_messages().empty())
                packets[k] = TNemMessagePacketImpl::create(rules.last_messages());
            // The reason is cut to reason_size - 1 characters first, so it always fits its slot;
            // with reason_size 8 at most 7 characters and a NUL are written.
            if (reasons && reason_size > 0 && !rules.valid())
                copy_aligned(rules.reason().substr(0, reason_size - 1),
                             reasons + std::size_t(k) * reason_size, reason_size);
            s1 += n1;
            if (s2) s2 += n2;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        rules.reset();
        return E_OUTOFMEMORY;
    } catch (...) {
        rules.reset();
        return E_FAIL;
    }
}

}  // namespace NearestNeighbour
