// IMeltDimer of the reaction object: the most stable pairing of two strands of any lengths,
// made the reaction's last duplex, one pair or many per call.
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "com/TMeltReactionImpl.h"
#include "com/TNemMessagePacketImpl.h"
#include "dgdh/fatal.h"
#include "dimer/dimer.h"

namespace NearestNeighbour {

namespace {

// Whether two strands are one sequence (case ignored): a strand paired with itself.
bool same_strand(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[k]) != lower(b[k])) return false;
    }
    return true;
}

// Copies text and a NUL into out (may be null) when it fits in capacity, else an empty string.
void copy_aligned(const std::string& text, char* out, std::uint32_t capacity) {
    if (out == nullptr || capacity == 0) return;
    if (text.size() < capacity) {
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = '\0';
    } else {
        out[0] = '\0';
    }
}

}  // namespace

bool TMeltReactionImpl::run_dimer(const char* s1, std::uint32_t n1, const char* s2,
                                  std::uint32_t n2, int32_t mode, TDimerRecord& result,
                                  char* aligned1, char* aligned2, std::uint32_t capacity) {
    std::memset(&result, 0, sizeof result);
    copy_aligned(std::string(), aligned1, capacity);
    copy_aligned(std::string(), aligned2, capacity);
    TDiagnosticHold hold;
    try {
        if (!dimers) dimers = std::make_unique<TDimerSearch>(*model);
        const std::string_view a(s1, n1);
        const std::string_view b = (s2 == nullptr || n2 == 0) ? a : std::string_view(s2, n2);
        TDimer d;
        dimers->search(a, b, static_cast<TDimerMode>(mode), d);
        // A strand with itself is one species: strand factor 1, as for a self-complementary
        // duplex.
        result_factor = same_strand(a, b) ? ThDCorrections::kSelfComplementary : 0;
        last.value = d.value;
        last.messages.swap(d.messages);
        last.reason = d.reason;
        last.columns = static_cast<std::uint32_t>(d.aligned1.size());
        last.pairs = last.gc_pairs = 0;
        for (std::size_t k = 0; k < d.aligned1.size(); ++k) {
            const char c = d.aligned1[k];
            if (c == '-' || c != d.aligned2[k]) continue;
            ++last.pairs;
            if (c == 'g' || c == 'c') ++last.gc_pairs;
        }
        if (!last.value.is_ok()) {
            TNemMessageInfo failure(last.value.flags, ST_CLOSING);
            failure.reason = last.reason;
            last.messages.push_back(failure);
            show_diagnostics(hold);
        } else if (const TVerdict v = verdict(); v != TVerdict::usable) {
            TNemMessageInfo failure(1, ST_CLOSING);
            failure.reason = verdict_reason(v);
            last.messages.push_back(failure);
        }
        fill_record(result.duplex, nullptr, 0, nullptr, 1);
        result.duplex.columns = last.columns;
        if (!d.pairs.empty()) {
            result.start1 = d.start1;
            result.end1 = d.end1;
            result.start2 = d.start2;
            result.end2 = d.end2;
            result.aligned_length = static_cast<std::uint32_t>(d.aligned1.size());
        }
        copy_aligned(d.aligned1, aligned1, capacity);
        copy_aligned(d.aligned2, aligned2, capacity);
        return true;
    } catch (...) {
        // Out of memory (or a broken invariant) in the middle of a search: no usable result.
        show_diagnostics(hold);
        last.value = TdGdH();
        last.value.mark(E_ERROR_NM);
        last.messages.clear();
        fill_record(result.duplex, nullptr, 0, nullptr, 1);
        return false;
    }
}

HRESULT TMeltReactionImpl::search_dimer(const char* strand1, uint32_t length1, const char* strand2,
                                        uint32_t length2, int32_t mode, TDimerRecord* result,
                                        char* aligned1, char* aligned2, uint32_t capacity,
                                        INemMessagePacket** packet) {
    if (packet) *packet = nullptr;
    if (result == nullptr) return E_POINTER;
    std::memset(result, 0, sizeof *result);
    if (strand1 == nullptr) return E_POINTER;
    if (mode < VELTRANE_DIMER_ANY || mode > VELTRANE_DIMER_END2) return E_INVALIDARG;
    if (model == nullptr) return E_FAIL;
    begin_report();
    if (!run_dimer(strand1, length1, strand2, length2, mode, *result, aligned1, aligned2, capacity))
        return E_OUTOFMEMORY;
    if (packet) *packet = TNemMessagePacketImpl::create(last.messages);
    return S_OK;
}

HRESULT TMeltReactionImpl::search_dimers(uint32_t count, int32_t mode, const char* strands1,
                                         const uint32_t* lengths1, const char* strands2,
                                         const uint32_t* lengths2, TDimerRecord* results,
                                         char* aligned1, char* aligned2, uint32_t stride,
                                         INemMessagePacket** packets) {
    if (count == 0) return S_OK;
    if (strands1 == nullptr || lengths1 == nullptr || results == nullptr) return E_POINTER;
    if (packets)
        for (uint32_t k = 0; k < count; ++k) packets[k] = nullptr;
    if (mode < VELTRANE_DIMER_ANY || mode > VELTRANE_DIMER_END2) return E_INVALIDARG;
    if (model == nullptr) return E_FAIL;
    begin_report();
    const char* s1 = strands1;
    const char* s2 = strands2;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t n1 = lengths1[k], n2 = lengths2 ? lengths2[k] : 0;
        const std::size_t at = static_cast<std::size_t>(k) * stride;
        if (!run_dimer(s1, n1, s2 != nullptr && n2 > 0 ? s2 : nullptr, n2, mode, results[k],
                       aligned1 ? aligned1 + at : nullptr, aligned2 ? aligned2 + at : nullptr,
                       stride))
            return E_OUTOFMEMORY;
        if (packets && !last.messages.empty())
            packets[k] = TNemMessagePacketImpl::create(last.messages);
        s1 += n1;
        if (s2) s2 += n2;
    }
    return S_OK;
}

}  // namespace NearestNeighbour
