#pragma once
// One duplex from two strands: the rules that read a pair (the two strand forms, the
// self-complementary test, the columns that count), the input checks, the identity rule, the
// scoring of the given alignment and the realignment adopted when it is more stable.
#include <cstdint>
#include <string>
#include <vector>

#include "dgdh/TdGdH.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TNemtor.h"
#include "nemtor/padded_strands.h"
#include "veltrane/message_codes.h"

namespace NearestNeighbour {

constexpr std::uint32_t kMaxColumns =
    1000;                    // longest accepted alignment, gap-only columns left out
constexpr int kMinStem = 3;  // pairs that make a helix when realigning

// Writes the partner strand (length letters, 5'->3') in the aligned form under strand 1:
// reversed, lower case, a<->t and c<->g (i and other letters kept for the checks to judge).
// False when it holds a gap, which is kept as '-' (the partner form has none).
bool partner_to_aligned(const char* partner, std::uint32_t length, char* aligned);

// The two molecules of an alignment as they fold on their own, 5'->3', gaps dropped: strand 1's
// letters, and the partner strand read back from the aligned strand 2 (reversed, lower case,
// a<->t and c<->g; other letters kept for the folding to judge).
std::string strand1_molecule(const char* strand1, std::uint32_t length);
std::string partner_molecule(const char* aligned2, std::uint32_t length);

// True when strand 1 is its own partner strand, so that one strand species pairs with itself:
// strand 1 equals the partner read 5'->3' (the aligned strand 2 reversed and complemented),
// gaps and case ignored, and holds at least one letter.
bool is_self_complementary(const char* strand1, const char* aligned2, std::uint32_t length);

// Columns of an alignment that are not gaps on both strands.
std::uint32_t given_columns(const char* strand1, const char* strand2, std::uint32_t length);

// The columns of two aligned strands as the model reads them into out: lower case, gap-only
// columns dropped. False when a letter is not one of a c g t i (either case) or '-', or a strand
// is missing.
bool compact_columns(const char* strand1, const char* strand2, std::uint32_t length,
                     TPaddedStrands& out);

// Identity of two aligned strands (lower case) as the identity rule reads it: columns with equal
// letters over the columns from the first to the last where both have a letter (overhangs leave
// the denominator, internal gaps count; all n when no column pairs).
float aligned_identity(const char* strand1, const char* strand2, std::uint32_t n);

// The two strands of a duplex are columns of one alignment, so their lengths are equal; false
// with the reason ("the two strands differ in length (n1 and n2)") otherwise.
bool check_lengths(std::uint32_t length1, std::uint32_t length2, std::string& reason);

// What one duplex computation gives.
struct TDuplexResult {
    TdGdH value;                            // energies and flags; error bit set when unusable
    std::vector<TNemMessageInfo> messages;  // of the scoring or of the adopted realignment
    std::uint32_t columns = 0;              // columns of the duplex scored
    std::uint32_t span = 0;                 // first to last column holding two letters
    std::uint32_t pairs = 0;                // its base pairs
    std::uint32_t gc_pairs = 0;             // G.C pairs among them
    std::string reason;                     // why the input was refused, in words; else empty

    // Starts over as bad input (E_INPUT_NM) for the given reason, no messages, no columns.
    void refuse_input(const std::string& why);
};

// Computes the duplex of two aligned strands of length columns into out: letters a c g t i in
// either case and '-', gap-only columns dropped, 1 to kMaxColumns columns (else E_INPUT_NM),
// identity above one half between the first and the last column where both strands have a letter
// (else E_LOWID_NM); the given alignment is scored and, when doubtful, realigned, the realignment
// adopted when strictly more stable or when the given scoring failed. A refusal says why in
// out.reason: the strand, letter and column of a letter that is not a base, the column limit,
// the identity (and, for an aligned strand 2 that pairs when read as the partner strand,
// kPartnerHint). partner_given, when strand 2 was given as the partner strand and converted, is
// that strand as given (letters are then named at their place in it). The failure messages are
// the caller's to add. Lookups never throw; a broken invariant raises TFatalError, memory
// exhaustion std::bad_alloc.
void compute_duplex(const TNemtor& model, const char* strand1, const char* strand2,
                    std::uint32_t length, TDuplexResult& out, const char* partner_given = nullptr);

// The words a low-identity refusal ends with when strand 2 pairs as the partner strand.
constexpr const char* kPartnerHint = VELTRANE_PARTNER_HINT;

}  // namespace NearestNeighbour
