/*
 * Implements the reaction object behind six interface tables, all served by one rules object that
 * holds the conditions, the last duplex and its messages. Each entry point checks its pointers,
 * calls rules, turns exceptions into an HRESULT or a refusal code, and copies texts into the
 * caller's buffers through copy_out. The batch entries of lower versions forward to
 * compute_duplexes4 with the extra outputs set to null. Derived values such as Tm, dG/dH and the
 * reason describe whatever the last compute or batch left in rules, so those calls must come after
 * it. Construction and destruction are reported to the object counts.
 */
#include "com/TMeltReactionImpl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "com/TNemMessagePacketImpl.h"
#include "com/com_counts.h"
#include "com/com_unknown.h"
#include "thd_correct/concentration.h"

namespace NearestNeighbour {

namespace {

// The flags IMeltBatch2 knows.
constexpr uint32_t kKnownFlags =
    VELTRANE_DUPLEX_PARTNER | VELTRANE_DUPLEX_AUTO_FACTOR | VELTRANE_DUPLEX_COMPLEMENT;

// Copies text into a caller's buffer of size bytes (cut to size - 1, NUL-terminated) when there
// is room for anything; the length of the whole text.
uint32_t copy_out(const std::string& text, char* buffer, uint32_t size) {
    if (buffer != nullptr && size > 0) {
        // Example: the text "abcdef" with size 4 writes "abc" and a NUL and returns 6. A caller
        // can call with size 0 to learn the length, and a returned length of size or more means
        // the text was cut.
        const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<uint32_t>(text.size());
}

// A folding into the caller's record and dot-bracket buffer (length + 1 bytes; either may be
// null).
void copy_fold(const TFolded& f, TFoldRecord* record, char* structure) {
    if (record != nullptr) *record = f.record;
    // The size passed is the structure length plus one, so the whole dot-bracket text and its NUL
    // are always written. The caller's buffer must therefore hold length + 1 bytes.
    copy_out(f.structure, structure, static_cast<uint32_t>(f.structure.size() + 1));
}

// A strand structure (dG, dH) as a flag-free value.
TdGdH structure(const float* dGdH) { return TdGdH(dGdH[0], dGdH[1]); }

}  // namespace

TMeltReactionImpl::TMeltReactionImpl(const TNemtor* energy_model, const TNemtor* fitted)
    : rules(energy_model, fitted) {
    // This call is paired with object_destroyed in the destructor, so the shared object count
    // rises and falls with each reaction context.
    object_created();
}

TMeltReactionImpl::~TMeltReactionImpl() { object_destroyed(); }

HRESULT TMeltReactionImpl::QueryInterface(REFIID iid, void** out) {
    // IMeltReaction2 extends IMeltReaction: both are this object's first table.
    if (out != nullptr && veltrane_guid_equal(&iid, &IID_IMeltReaction2)) {
        *out = static_cast<IMeltReaction2*>(this);
        AddRef();
        return S_OK;
    }
    // IMeltBatch4 extends IMeltBatch3, IMeltBatch2 and IMeltBatch: all four are the second table
    // of the same object.
    if (out != nullptr && (veltrane_guid_equal(&iid, &IID_IMeltBatch) ||
                           veltrane_guid_equal(&iid, &IID_IMeltBatch2) ||
                           veltrane_guid_equal(&iid, &IID_IMeltBatch3) ||
                           veltrane_guid_equal(&iid, &IID_IMeltBatch4))) {
        *out = static_cast<IMeltBatch4*>(this);
        AddRef();
        return S_OK;
    }
    // IMeltConditions is the third table.
    if (out != nullptr && veltrane_guid_equal(&iid, &IID_IMeltConditions)) {
        *out = static_cast<IMeltConditions*>(this);
        AddRef();
        return S_OK;
    }
    // IMeltFold2 extends IMeltFold: both are the fourth table.
    if (out != nullptr &&
        (veltrane_guid_equal(&iid, &IID_IMeltFold) || veltrane_guid_equal(&iid, &IID_IMeltFold2))) {
        *out = static_cast<IMeltFold2*>(this);
        AddRef();
        return S_OK;
    }
    // IMeltRules is the fifth table.
    if (out != nullptr && veltrane_guid_equal(&iid, &IID_IMeltRules)) {
        *out = static_cast<IMeltRules*>(this);
        AddRef();
        return S_OK;
    }
    // IMeltDimer is the sixth table.
    if (out != nullptr && veltrane_guid_equal(&iid, &IID_IMeltDimer)) {
        *out = static_cast<IMeltDimer*>(this);
        AddRef();
        return S_OK;
    }
    // Every other case, plain IMeltReaction and a null out included, is answered by
    // query_own_interface.
    return query_own_interface<IMeltReaction>(this, IID_IMeltReaction, iid, out);
}

uint32_t TMeltReactionImpl::AddRef() { return add_reference(refs); }

uint32_t TMeltReactionImpl::Release() { return release_reference(this, refs); }

// --- conditions --------------------------------------------------------------

int32_t TMeltReactionImpl::set_conditions(const TReactionConditions* conditions) {
    // A new report is begun even when the pointer is null. A null pointer and any exception both
    // give 0.
    rules.begin_report();
    if (conditions == nullptr) return 0;
    try {
        return rules.set_conditions(*conditions) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t TMeltReactionImpl::reset_all(const char* prm_path) {
    rules.begin_report();
    if (prm_path == nullptr) return 0;
    try {
        return rules.reset_all(prm_path) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

TReactionConditions* TMeltReactionImpl::get_conditions(TReactionConditions* out) {
    if (out == nullptr) return nullptr;
    // The memset also zeroes any padding bytes that the member assignment below does not copy, so
    // the caller's whole struct is defined.
    std::memset(out, 0, sizeof(TReactionConditions));
    *out = rules.conditions();
    return out;
}

void TMeltReactionImpl::setMChip_corrections(uint8_t type) {
    try {
        rules.setMChip_corrections(type);
    } catch (...) {
        // the message could not be written; the type is set all the same
    }
}

void TMeltReactionImpl::setMChip_user_corrections(const float* g, const float* h) {
    // The corrections change only when both arrays are given. If either is null, the call does
    // nothing.
    if (g == nullptr || h == nullptr) return;
    rules.setMChip_user_corrections(g, h);
}

uint8_t TMeltReactionImpl::getMChip_corrections(float* g, float* h) {
    // The corrections are read into local arrays so that g and h can each be null on their own.
    float gg[2], hh[2];
    const uint8_t type = rules.getMChip_corrections(gg, hh);
    if (g) g[0] = gg[0], g[1] = gg[1];
    if (h) h[0] = hh[0], h[1] = hh[1];
    return type;
}

// --- duplex computation ----------------------------------------------------------

int32_t TMeltReactionImpl::compute_duplex(const char* strand1, const char* strand2, uint32_t length,
                                          int32_t /*reserved1*/, int32_t /*reserved2*/,
                                          INemMessagePacket** packet) {
    if (packet) *packet = nullptr;
    // When compute fails, the call returns 0 and creates no packet. When compute succeeds but the
    // duplex is not valid, the packet is still created and the call returns 0.
    if (!rules.compute(strand1, strand2, length)) return 0;
    // The packet copies the messages; a client that passed no out pointer gets none.
    if (packet) *packet = TNemMessagePacketImpl::create(rules.last_messages());
    return rules.valid() ? 1 : 0;
}

HRESULT TMeltReactionImpl::compute_duplexes(uint32_t count, const char* strands1,
                                            const uint32_t* lengths1, const char* strands2,
                                            const uint32_t* lengths2, TDuplexRecord* results,
                                            INemMessagePacket** packets) {
    // Forwards with the flag VELTRANE_DUPLEX_ALIGNED and no choices. The call then passes through
    // compute_duplexes2 to compute_duplexes4 with no dG outputs and no reasons.
    return compute_duplexes2(count, VELTRANE_DUPLEX_ALIGNED, strands1, lengths1, strands2, lengths2,
                             results, nullptr, packets);
}

HRESULT TMeltReactionImpl::compute_duplexes2(uint32_t count, uint32_t flags, const char* strands1,
                                             const uint32_t* lengths1, const char* strands2,
                                             const uint32_t* lengths2, TDuplexRecord* results,
                                             TDuplexChoice* choices, INemMessagePacket** packets) {
    // Identical to compute_duplexes3 except that no reason buffer is given.
    return compute_duplexes4(count, flags, strands1, lengths1, strands2, lengths2, results, choices,
                             nullptr, packets, nullptr, 0);
}

HRESULT TMeltReactionImpl::compute_duplexes3(uint32_t count, uint32_t flags, const char* strands1,
                                             const uint32_t* lengths1, const char* strands2,
                                             const uint32_t* lengths2, TDuplexRecord* results,
                                             TDuplexChoice* choices, INemMessagePacket** packets,
                                             char* reasons, uint32_t reason_size) {
    // Only the per-duplex dG_conditions output is left out.
    return compute_duplexes4(count, flags, strands1, lengths1, strands2, lengths2, results, choices,
                             nullptr, packets, reasons, reason_size);
}

HRESULT TMeltReactionImpl::compute_duplexes4(uint32_t count, uint32_t flags, const char* strands1,
                                             const uint32_t* lengths1, const char* strands2,
                                             const uint32_t* lengths2, TDuplexRecord* results,
                                             TDuplexChoice* choices, float* dG_conditions,
                                             INemMessagePacket** packets, char* reasons,
                                             uint32_t reason_size) {
    // An empty batch succeeds before any pointer is checked.
    if (count == 0) return S_OK;
    const bool complement = (flags & VELTRANE_DUPLEX_COMPLEMENT) != 0;
    // lengths2 may be null only when the second strands are formed as complements.
    if (lengths1 == nullptr || (lengths2 == nullptr && !complement) || results == nullptr)
        return E_POINTER;
    // The outputs are cleared before the flag and model checks, so a caller sees null packets and
    // empty reasons after those refusals as well.
    if (packets)
        for (uint32_t k = 0; k < count; ++k) packets[k] = nullptr;
    if (reasons && reason_size > 0)
        for (uint32_t k = 0; k < count; ++k) reasons[std::size_t(k) * reason_size] = '\0';
    // Any bit outside PARTNER, AUTO_FACTOR and COMPLEMENT refuses the whole batch.
    if ((flags & ~kKnownFlags) != 0) return E_INVALIDARG;
    // COMPLEMENT and PARTNER exclude each other, because the second strand cannot be both given as
    // a partner and formed as a complement.
    if (complement && (flags & VELTRANE_DUPLEX_PARTNER) != 0) return E_INVALIDARG;
    if (rules.energy_model() == nullptr) return E_FAIL;
    TBatchForm form;
    form.partner = (flags & VELTRANE_DUPLEX_PARTNER) != 0;
    form.automatic = (flags & VELTRANE_DUPLEX_AUTO_FACTOR) != 0;
    form.complement = complement;
    try {
        // The lambda runs for an index k and copies out what rules holds at that moment. A packet
        // is created only when there are messages, dG_conditions is filled when asked for, and a
        // reason is written only for a duplex that is not valid.
        rules.compute_batch(
            count, form, strands1, lengths1, strands2, lengths2, results, choices, [&](uint32_t k) {
                if (packets && !rules.last_messages().empty())
                    packets[k] = TNemMessagePacketImpl::create(rules.last_messages());
                if (dG_conditions) dG_conditions[k] = rules.dG_conditions();
                if (reasons && reason_size > 0 && !rules.valid())
                    copy_out(rules.reason(), reasons + std::size_t(k) * reason_size, reason_size);
            });
    } catch (...) {
        // Every exception, not only bad_alloc, is reported as E_OUTOFMEMORY.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

uint32_t TMeltReactionImpl::get_reason(char* buffer, uint32_t size) {
    try {
        // A valid duplex gives an empty text and a length of 0. After an exception the buffer also
        // gets an empty string.
        return copy_out(rules.valid() ? std::string() : rules.reason(), buffer, size);
    } catch (...) {
        return copy_out(std::string(), buffer, size);
    }
}

HRESULT TMeltReactionImpl::aligned_strand(const char* partner, uint32_t length, char* aligned) {
    // A length of 0 lets both pointers be null. S_FALSE reports that partner_to_aligned returned
    // false.
    if (length > 0 && (partner == nullptr || aligned == nullptr)) return E_POINTER;
    return partner_to_aligned(partner, length, aligned) ? S_OK : S_FALSE;
}

HRESULT TMeltReactionImpl::keep_error_text(int32_t keep) {
    // Only 0 and 1 are accepted; a value such as 2 gives E_INVALIDARG and leaves the setting as it
    // was.
    if (keep != 0 && keep != 1) return E_INVALIDARG;
    rules.keep_messages(keep == 1);
    return S_OK;
}

uint32_t TMeltReactionImpl::get_error_text(char* buffer, uint32_t size) {
    // Returns the full length of the kept text, so a caller can ask with size 0 and then supply
    // length + 1 bytes.
    return copy_out(rules.kept_text(), buffer, size);
}

void TMeltReactionImpl::reset() { rules.reset(); }

// --- derived values ----------------------------------------------------------------

int32_t TMeltReactionImpl::is_valid() { return rules.valid() ? 1 : 0; }

int32_t TMeltReactionImpl::get_dGdH(float* dGdH) {
    // A null array turns the call into a plain validity query.
    if (dGdH == nullptr) return rules.valid() ? 1 : 0;
    return rules.dGdH(dGdH) ? 1 : 0;
}

int32_t TMeltReactionImpl::get_corrected_dGdH(float* dGdH) {
    if (dGdH == nullptr) return rules.valid() ? 1 : 0;
    return rules.corrected_dGdH(dGdH) ? 1 : 0;
}

float TMeltReactionImpl::getTm(float* entropy) { return rules.Tm(entropy); }

HRESULT TMeltReactionImpl::get_dGm_net(const float* strand1, const float* strand2,
                                       float temperature, float* out) {
    // Even a refusal begins a new report, so the messages of an earlier call are not read as this
    // call's messages.
    if (out == nullptr || strand1 == nullptr || strand2 == nullptr) {
        rules.begin_report();
        if (out) *out = 0;
        return E_FAIL;
    }
    // Each strand arrives as a pair of floats [dG, dH], which structure() turns into a TdGdH
    // without flags.
    return rules.dGm_net(structure(strand1), structure(strand2), temperature, *out) ? S_OK : E_FAIL;
}

HRESULT TMeltReactionImpl::getTm_net(const float* strand1, const float* strand2, float* out) {
    if (out == nullptr || strand1 == nullptr || strand2 == nullptr) {
        rules.begin_report();
        if (out) *out = 0;
        return E_FAIL;
    }
    return rules.Tm_net(structure(strand1), structure(strand2), *out) ? S_OK : E_FAIL;
}

// --- conditions as a user writes them -------------------------------------------------

int32_t TMeltReactionImpl::read_concentration(int32_t quantity, const char* text, float* mol_per_l,
                                              char* message, uint32_t size) {
    // Missing text or a missing output is refused with a message rather than being passed on.
    try {
        if (text == nullptr || mol_per_l == nullptr) {
            copy_out("no text or no place for the value", message, size);
            return kConcentrationRefused;
        }
        std::string said;
        // The namespace qualifier is needed because an unqualified name inside a member function
        // would find this member first, not the free function.
        const int verdict = NearestNeighbour::read_concentration(quantity, text, *mol_per_l, said);
        copy_out(said, message, size);
        return verdict;
    } catch (...) {
        copy_out("out of memory", message, size);
        return kConcentrationRefused;
    }
}

int32_t TMeltReactionImpl::check_concentration(int32_t quantity, float mol_per_l, char* message,
                                               uint32_t size) {
    try {
        std::string said;
        const int verdict = NearestNeighbour::check_concentration(quantity, mol_per_l, said);
        copy_out(said, message, size);
        return verdict;
    } catch (...) {
        copy_out("out of memory", message, size);
        return kConcentrationRefused;
    }
}

int32_t TMeltReactionImpl::read_parameter_file(const char* path, char* message, uint32_t size) {
    try {
        if (path == nullptr) {
            copy_out("no file name", message, size);
            return kConcentrationRefused;
        }
        std::string said;
        const int verdict = rules.read_conditions_file(path, said);
        copy_out(said, message, size);
        return verdict;
    } catch (...) {
        copy_out("out of memory", message, size);
        return kConcentrationRefused;
    }
}

// --- salt model ----------------------------------------------------------------------

HRESULT TMeltReactionImpl::set_salt_model(int32_t model) {
    // Any model that rules rejects is reported as E_INVALIDARG.
    return rules.set_salt_model(model) ? S_OK : E_INVALIDARG;
}

HRESULT TMeltReactionImpl::get_salt_model(int32_t* model) {
    if (model == nullptr) return E_POINTER;
    *model = rules.salt_model();
    return S_OK;
}

// --- the rules a client checks its input by ----------------------------------------------

int32_t TMeltReactionImpl::check_factor(int32_t factor, char* message, uint32_t size) {
    try {
        std::string said;
        const int verdict = NearestNeighbour::check_factor(factor, said);
        copy_out(said, message, size);
        return verdict;
    } catch (...) {
        copy_out("out of memory", message, size);
        return kConcentrationRefused;
    }
}

int32_t TMeltReactionImpl::check_strand_concentrations(float top, float bottom, char* message,
                                                       uint32_t size) {
    try {
        std::string said;
        const int verdict = NearestNeighbour::check_strand_concentrations(top, bottom, said);
        copy_out(said, message, size);
        return verdict;
    } catch (...) {
        copy_out("out of memory", message, size);
        return kConcentrationRefused;
    }
}

int32_t TMeltReactionImpl::check_lengths(uint32_t length1, uint32_t length2, char* message,
                                         uint32_t size) {
    try {
        std::string said;
        const bool equal = NearestNeighbour::check_lengths(length1, length2, said);
        copy_out(said, message, size);
        // The boolean result of check_lengths is mapped onto the same verdict codes the other
        // checks return.
        return equal ? kConcentrationOk : kConcentrationRefused;
    } catch (...) {
        copy_out("out of memory", message, size);
        return kConcentrationRefused;
    }
}

uint32_t TMeltReactionImpl::max_fold_length() { return static_cast<uint32_t>(kMaxFoldLength); }

// --- single strands folded -------------------------------------------------------------

HRESULT TMeltReactionImpl::fold(const char* strand, uint32_t length, TFoldRecord* result,
                                char* structure_out) {
    // The record is zeroed before the remaining checks, so every failing return leaves a zero
    // record.
    if (result == nullptr) return E_POINTER;
    *result = TFoldRecord{};
    if (strand == nullptr) return E_POINTER;
    if (rules.energy_model() == nullptr) return E_FAIL;
    try {
        TFolded f;
        // A refused strand leaves the caller's structure buffer untouched; the reason is kept
        // for get_error_text when messages are kept.
        rules.begin_report();
        if (rules.fold(strand, length, f) != TFoldOutcome::done) {
            rules.keep_line(f.reason);
            return E_INVALIDARG;
        }
        // Only a finished folding reaches the caller's record and structure buffer.
        copy_fold(f, result, structure_out);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TMeltReactionImpl::getTm_net_folded(const char* strand1, const char* strand2,
                                            uint32_t length, float* result, TFoldRecord* fold1,
                                            TFoldRecord* fold2, char* structure1,
                                            char* structure2) {
    // All outputs that were given are cleared before the pointer checks, so they read zero after
    // every early return.
    if (result != nullptr) *result = 0;
    if (fold1 != nullptr) *fold1 = TFoldRecord{};
    if (fold2 != nullptr) *fold2 = TFoldRecord{};
    if (result == nullptr || strand1 == nullptr || strand2 == nullptr) return E_POINTER;
    if (rules.energy_model() == nullptr) return E_FAIL;
    TFolded a, b;
    TFoldOutcome outcome;
    try {
        // rules writes the melting temperature straight into the caller's result and fills a and b
        // with the two foldings.
        outcome = rules.Tm_net_folded(strand1, strand2, length, *result, a, b);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
    if (outcome == TFoldOutcome::not_last) return E_INVALIDARG;  // buffers untouched
    copy_fold(a, fold1, structure1);
    copy_fold(b, fold2, structure2);
    // After bad_strand and no_value, the foldings are still copied out. done gives S_OK,
    // bad_strand gives E_INVALIDARG, and no_value leaves the switch and gives E_FAIL.
    switch (outcome) {
        case TFoldOutcome::done:
            return S_OK;
        case TFoldOutcome::bad_strand:
        case TFoldOutcome::not_last:
            return E_INVALIDARG;
        case TFoldOutcome::no_value:
            break;
    }
    return E_FAIL;
}

HRESULT TMeltReactionImpl::set_fold_model(int32_t model) {
    // Only the two public fold model codes are accepted. A code that rules then cannot set gives
    // E_FAIL rather than E_INVALIDARG.
    if (model != VELTRANE_FOLD_FITTED && model != VELTRANE_FOLD_PUBLISHED) return E_INVALIDARG;
    return rules.set_fold_model(model == VELTRANE_FOLD_FITTED ? kFoldFitted : kFoldPublished)
               ? S_OK
               : E_FAIL;
}

HRESULT TMeltReactionImpl::get_fold_model(int32_t* model) {
    if (model == nullptr) return E_POINTER;
    *model = rules.fold_model() == kFoldFitted ? VELTRANE_FOLD_FITTED : VELTRANE_FOLD_PUBLISHED;
    return S_OK;
}

}  // namespace NearestNeighbour
