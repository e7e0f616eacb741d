// The dimer search of the reaction: the most stable pairing of two strands of any lengths made
// the reaction's last duplex.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "reaction/reaction.h"

namespace NearestNeighbour {

namespace {

// Whether two strands are one sequence (case ignored): a strand paired with itself.
bool same_strand(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (std::size_t k = 0; k < a.size(); ++k)
        if (lower(a[k]) != lower(b[k])) return false;
    return true;
}

}  // namespace

bool TReaction::search_dimer(const char* s1, std::uint32_t n1, const char* s2, std::uint32_t n2,
                             TDimerMode mode, TDimerRecord& result, TDimer& found) {
    std::memset(&result, 0, sizeof result);
    found = TDimer();
    if (model == nullptr) return false;
    TDiagnosticHold hold;
    if (!dimers) dimers = std::make_unique<TDimerSearch>(*model);
    const std::string_view a(s1 == nullptr ? "" : s1, s1 == nullptr ? 0 : n1);
    const std::string_view b = (s2 == nullptr || n2 == 0) ? a : std::string_view(s2, n2);
    dimers->search(a, b, mode, found);
    // A strand with itself is one species: strand factor 1, as a self-complementary duplex.
    result_factor = same_strand(a, b) ? ThDCorrections::kSelfComplementary : 0;
    last.value = found.value;
    last.messages = found.messages;
    last.reason = found.reason;
    last.columns = static_cast<std::uint32_t>(found.aligned1.size());
    // The pairs, and the columns from the first to the last holding two letters (the salt
    // term's span: the unpaired target on either side takes no part).
    last.pairs = last.gc_pairs = last.span = 0;
    std::size_t first = found.aligned1.size(), end = 0;
    for (std::size_t k = 0; k < found.aligned1.size(); ++k) {
        const char c = found.aligned1[k];
        if (c != '-' && found.aligned2[k] != '-') {
            first = std::min(first, k);
            end = k + 1;
        }
        if (c == '-' || c != found.aligned2[k]) continue;
        ++last.pairs;
        if (c == 'g' || c == 'c') ++last.gc_pairs;
    }
    if (end > first) last.span = static_cast<std::uint32_t>(end - first);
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
    if (!found.pairs.empty()) {
        result.start1 = found.start1;
        result.end1 = found.end1;
        result.start2 = found.start2;
        result.end2 = found.end2;
        result.aligned_length = static_cast<std::uint32_t>(found.aligned1.size());
    }
    return true;
}

}  // namespace NearestNeighbour
