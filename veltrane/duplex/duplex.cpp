#include "duplex/duplex.h"

#include <algorithm>
#include <cstdio>

#include "nemtor/TThermODyn.h"
#include "nemtor/coding.h"
#include "realign/TReAlign.h"

namespace NearestNeighbour {

namespace {

// Lower-cased letter of a strand.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One of "acgti-" (the terminating NUL is not a strand letter).
bool strand_letter(char c) {
    return c == 'a' || c == 'c' || c == 'g' || c == 't' || c == 'i' || c == '-';
}

// A number with a comma between thousands ("1,001").
std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
        out += digits[k];
    }
    return out;
}

// The letter at byte k of a strand as a message shows it: a whole UTF-8 letter (a lead byte and
// its continuation bytes) as itself, printable ASCII as itself, any other byte as \xNN.
std::string shown_letter(const char* s, std::uint32_t len, std::uint32_t k) {
    const auto u = static_cast<unsigned char>(s[k]);
    if (u >= 0x20 && u < 0x7F) return std::string(1, s[k]);
    const std::uint32_t tail = u >= 0xF0 && u < 0xF5 ? 3 : u >= 0xE0 ? 2 : u >= 0xC2 ? 1 : 0;
    bool whole = tail > 0 && u < 0xF5 && k + tail < len;
    for (std::uint32_t j = 1; whole && j <= tail; ++j)
        whole = (static_cast<unsigned char>(s[k + j]) & 0xC0) == 0x80;
    if (whole) return std::string(s + k, tail + 1);
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", u);
    return text;
}

// Column (from 1) of byte k of a strand, counted in letters: continuation bytes of a UTF-8
// letter are no letters of their own.
std::uint32_t letter_column(const char* s, std::uint32_t k) {
    std::uint32_t column = 0;
    for (std::uint32_t j = 0; j <= k; ++j)
        column += (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80;
    return column;
}

// Why the strands were refused as letters: the first character that is not a strand letter,
// with its strand and column (for a partner strand, its place in the strand as given).
std::string bad_letter_reason(const char* s1, const char* s2, std::uint32_t len,
                              const char* partner_given) {
    if (len > 0 && (s1 == nullptr || s2 == nullptr)) return "no strand given";
    const char* const bases = " is not one of A, C, G, T, I or '-'";
    for (std::uint32_t i = 0; i < len; ++i) {
        if (!strand_letter(lower(s1[i])))
            return "strand 1: '" + shown_letter(s1, len, i) + "' at column " +
                   grouped(letter_column(s1, i)) + bases;
        if (strand_letter(lower(s2[i]))) continue;
        if (partner_given != nullptr) {
            // The partner was read backwards: its letter starts at the first byte of the run.
            std::uint32_t at = len - 1 - i;
            while (at > 0 && (static_cast<unsigned char>(partner_given[at]) & 0xC0) == 0x80) --at;
            return "strand 2: '" + shown_letter(partner_given, len, at) + "' at position " +
                   grouped(letter_column(partner_given, at)) +
                   " of the partner strand is not one of A, C, G, T or I";
        }
        return "strand 2: '" + shown_letter(s2, len, i) + "' at column " +
               grouped(letter_column(s2, i)) + bases;
    }
    return "a letter is not one of A, C, G, T, I or '-'";
}

}  // namespace

bool partner_to_aligned(const char* partner, std::uint32_t length, char* aligned) {
    bool gap = false;
    for (std::uint32_t k = 0; k < length; ++k) {
        const char c = lower(partner[length - 1 - k]);
        gap = gap || c == '-';
        aligned[k] = complement(c);
    }
    return !gap;
}

std::string strand1_molecule(const char* strand1, std::uint32_t length) {
    std::string s;
    for (std::uint32_t k = 0; k < length; ++k)
        if (strand1[k] != '-') s.push_back(strand1[k]);
    return s;
}

std::string partner_molecule(const char* aligned2, std::uint32_t length) {
    std::string s;
    for (std::uint32_t k = length; k-- > 0;)
        if (aligned2[k] != '-') s.push_back(complement(lower(aligned2[k])));
    return s;
}

bool is_self_complementary(const char* strand1, const char* aligned2, std::uint32_t length) {
    // Walk strand 1 forwards and strand 2 backwards (the partner 5'->3'), skipping gaps.
    std::uint32_t i = 0, j = length, letters = 0;
    for (;;) {
        while (i < length && strand1[i] == '-') ++i;
        while (j > 0 && aligned2[j - 1] == '-') --j;
        if (i == length || j == 0) break;
        if (lower(strand1[i]) != complement(lower(aligned2[j - 1]))) return false;
        ++i, --j, ++letters;
    }
    return i == length && j == 0 && letters > 0;
}

std::uint32_t given_columns(const char* strand1, const char* strand2, std::uint32_t length) {
    std::uint32_t n = 0;
    for (std::uint32_t k = 0; k < length; ++k) n += !(strand1[k] == '-' && strand2[k] == '-');
    return n;
}

void TDuplexResult::refuse_input(const std::string& why) {
    value = TdGdH();
    value.mark(E_ERROR_NM);
    value.mark(E_INPUT_NM);
    messages.clear();
    columns = span = pairs = gc_pairs = 0;
    reason = why;
}

bool compact_columns(const char* s1, const char* s2, std::uint32_t len, TPaddedStrands& out) {
    out = TPaddedStrands(len);
    if (len > 0 && (s1 == nullptr || s2 == nullptr)) {
        out.resize(0);
        return false;
    }
    std::uint32_t n = 0;
    bool letters = true;
    for (std::uint32_t i = 0; i < len; ++i) {
        const char c1 = lower(s1[i]);
        const char c2 = lower(s2[i]);
        if (!strand_letter(c2) || !strand_letter(c1)) {
            letters = false;
            break;
        }
        if (c1 == '-' && c2 == '-') continue;  // a column of gaps only is dropped
        out.s1()[n] = c1;
        out.s2()[n] = c2;
        ++n;
    }
    out.resize(n);
    return letters;
}

float aligned_identity(const char* s1, const char* s2, std::uint32_t n) {
    std::uint32_t first = 0, last = 0, matches = 0;
    bool paired = false;
    for (std::uint32_t k = 0; k < n; ++k) {
        if (s1[k] == s2[k] && s1[k] != '-') ++matches;
        if (s1[k] == '-' || s2[k] == '-') continue;
        if (!paired) first = k;
        paired = true;
        last = k;
    }
    const std::uint32_t span = paired ? last - first + 1 : n;
    return static_cast<float>(matches) / static_cast<float>(span);
}

bool check_lengths(std::uint32_t length1, std::uint32_t length2, std::string& reason) {
    if (length1 == length2) {
        reason.clear();
        return true;
    }
    reason = "the two strands differ in length (" + std::to_string(length1) + " and " +
             std::to_string(length2) + ")";
    return false;
}

void compute_duplex(const TNemtor& model, const char* s1, const char* s2, std::uint32_t len,
                    TDuplexResult& out, const char* partner_given) {
    out.value = TdGdH();
    out.messages.clear();
    out.span = out.pairs = out.gc_pairs = 0;
    out.reason.clear();

    TPaddedStrands given;
    if (!compact_columns(s1, s2, len, given)) {
        out.columns = static_cast<std::uint32_t>(given.columns());
        out.value.mark(E_ERROR_NM);
        out.value.mark(E_INPUT_NM);
        out.reason = bad_letter_reason(s1, s2, len, partner_given);
        return;
    }
    const auto n = static_cast<std::uint32_t>(given.columns());
    out.columns = n;
    if (n == 0 || n > kMaxColumns) {
        out.value.mark(E_ERROR_NM);
        out.value.mark(E_INPUT_NM);
        out.reason = n == 0
                         ? "no column to pair: the strands are empty or gaps only"
                         : grouped(n) + " columns; at most " + grouped(kMaxColumns) + " are taken";
        return;
    }

    const float identity = aligned_identity(given.s1(), given.s2(), n);
    if (identity <= 0.5f) {
        out.value.mark(E_ERROR_NM);
        out.value.mark(E_LOWID_NM);
        char text[120];
        std::snprintf(text, sizeof text,
                      "the strands pair at %.0f %% of the columns between their first and last "
                      "pair; more than 50 %% are needed",
                      100.0 * identity);
        out.reason = text;
        // An aligned strand 2 written as the partner strand itself: read that way, it pairs.
        if (partner_given == nullptr) {
            std::vector<char> as_partner(len);
            bool gapless = true;
            for (std::uint32_t k = 0; k < len; ++k) gapless = gapless && s2[k] != '-';
            if (gapless && partner_to_aligned(s2, len, as_partner.data())) {
                std::vector<char> a1(len);
                for (std::uint32_t k = 0; k < len; ++k) a1[k] = lower(s1[k]);
                if (aligned_identity(a1.data(), as_partner.data(), len) > 0.5f)
                    out.reason += std::string("; ") + kPartnerHint;
            }
        }
        return;
    }

    TThermODyn thermo(model);
    out.value = score_duplex(given.s1(), given.s2(), int(n), thermo, out.messages);

    const TPaddedStrands* kept = &given;
    TPaddedStrands adopted;
    int pair_count = 0;
    if (alignment_doubtful(given.s1(), given.s2(), int(n), model, pair_count)) {
        const ReAlignment::TReAlign realigned(given.s1(), given.s2(), int(n), model, kMinStem);
        const TdGdH r = realigned.total_weight();
        if (r.is_ok()) {
            const int L = realigned.length();
            TPaddedStrands written(static_cast<std::size_t>(L));
            realigned.get_alignment(written.s1(), written.s2(), L);
            std::vector<TNemMessageInfo> collected;
            realigned.get_messages(collected);
            // Adopted when strictly more stable, and always in place of a failed scoring:
            // a result that carries the error bit never wins against a valid realignment.
            if (!out.value.is_ok() || r.dG < out.value.dG) {
                out.value = r;
                out.columns = static_cast<std::uint32_t>(L);
                out.messages.swap(collected);
                adopted.swap(written);
                kept = &adopted;
            }
        }
    }
    // Base pairs of the duplex kept, for the magnesium salt model, and the columns from its
    // first to its last column where both strands hold a letter: overhanging single strand at
    // either end is not duplex and takes no part in the salt term.
    std::uint32_t first_pair = out.columns, last_pair = 0;
    for (std::uint32_t k = 0; k < out.columns; ++k) {
        const char c = kept->s1()[k];
        if (c != '-' && kept->s2()[k] != '-') {
            first_pair = std::min(first_pair, k);
            last_pair = k;
        }
        if (c == kept->s2()[k] && c != '-') {
            ++out.pairs;
            if (c == 'g' || c == 'c') ++out.gc_pairs;
        }
    }
    out.span = first_pair < out.columns ? last_pair - first_pair + 1 : out.columns;
}

}  // namespace NearestNeighbour
