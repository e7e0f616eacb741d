#include "com/TMeltReactionImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "com/TNemMessagePacketImpl.h"
#include "com/com_counts.h"
#include "com/com_unknown.h"
#include "dgdh/fatal.h"
#include "platform/platform.h"
#include "thd_correct/concentration.h"

namespace NearestNeighbour {

namespace {

constexpr float kAbsoluteZeroC = -273.15f;  // failure value of the melting temperatures, C

// The flags IMeltBatch2 knows.
constexpr uint32_t kKnownFlags = VELTRANE_DUPLEX_PARTNER | VELTRANE_DUPLEX_AUTO_FACTOR;

// Copies text into message (cut to size, NUL-terminated) when there is room for anything.
void put_message(const std::string& text, char* message, uint32_t size) {
    if (message == nullptr || size == 0) return;
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
}

// A strand structure (dG, dH) as a flag-free value.
TdGdH structure(const float* dGdH) { return TdGdH(dGdH[0], dGdH[1]); }

}  // namespace

TMeltReactionImpl::TMeltReactionImpl(const TNemtor* energy_model, const TNemtor* fitted)
    : model(energy_model), fitted_fold(fitted) {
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
    // IMeltBatch2 extends IMeltBatch: both are the second table of the same object.
    if (out != nullptr && (veltrane_guid_equal(&iid, &IID_IMeltBatch) ||
                           veltrane_guid_equal(&iid, &IID_IMeltBatch2))) {
        *out = static_cast<IMeltBatch2*>(this);
        AddRef();
        return S_OK;
    }
    // IMeltConditions is the third table.
    if (out != nullptr && veltrane_guid_equal(&iid, &IID_IMeltConditions)) {
        *out = static_cast<IMeltConditions*>(this);
        AddRef();
        return S_OK;
    }
    // IMeltFold is the fourth table.
    if (out != nullptr && veltrane_guid_equal(&iid, &IID_IMeltFold)) {
        *out = static_cast<IMeltFold*>(this);
        AddRef();
        return S_OK;
    }
    return query_own_interface<IMeltReaction>(this, IID_IMeltReaction, iid, out);
}

uint32_t TMeltReactionImpl::AddRef() { return add_reference(refs); }

uint32_t TMeltReactionImpl::Release() { return release_reference(this, refs); }

// --- conditions --------------------------------------------------------------

int32_t TMeltReactionImpl::set_conditions(const TReactionConditions* conditions) {
    begin_report();
    if (conditions == nullptr) return 0;
    try {
        return corrections.set_conditions(*conditions) == 0 ? 1 : 0;
    } catch (const TFatalError& e) {
        report(e.what(), "IMeltReaction::set_conditions");
        return 0;
    } catch (...) {
        return 0;
    }
}

int32_t TMeltReactionImpl::reset_all(const char* prm_path) {
    begin_report();
    if (prm_path == nullptr) return 0;
    try {
        return corrections.reset_all(prm_path) ? 1 : 0;
    } catch (const TFatalError& e) {
        // A broken parameter file: the conditions stay as they were.
        report(e.what(), "IMeltReaction::reset_all");
        return 0;
    } catch (...) {
        return 0;
    }
}

TReactionConditions* TMeltReactionImpl::get_conditions(TReactionConditions* out) {
    if (out == nullptr) return nullptr;
    std::memset(out, 0, sizeof(TReactionConditions));
    *out = corrections.get_conditions();
    return out;
}

void TMeltReactionImpl::setMChip_corrections(uint8_t type) {
    begin_report();
    try {
        corrections.setMChip_corrections(type);
    } catch (...) {
        // the message could not be written; the type is set all the same
    }
}

void TMeltReactionImpl::setMChip_user_corrections(const float* g, const float* h) {
    if (g == nullptr || h == nullptr) return;
    corrections.setMChip_user_corrections(g, h);
}

uint8_t TMeltReactionImpl::getMChip_corrections(float* g, float* h) {
    float gg[2], hh[2];
    const uint8_t type = corrections.getMChip_corrections(gg, hh);
    if (g) g[0] = gg[0], g[1] = gg[1];
    if (h) h[0] = hh[0], h[1] = hh[1];
    return type;
}

// --- duplex computation ----------------------------------------------------------

bool TMeltReactionImpl::run(const char* strand1, std::uint32_t length1, const char* strand2,
                            std::uint32_t length2, bool refused, const char* partner_given) {
    // The lookups' and the realignment's lines about this duplex are shown only when its
    // scoring failed (they say why): a realignment tried and dropped leaves no trace.
    TDiagnosticHold hold;
    try {
        if (length1 != length2) {
            last.refuse_input("the two strands differ in length (" + std::to_string(length1) +
                              " and " + std::to_string(length2) + ")");
        } else if (refused) {
            std::uint32_t at = 0;
            while (partner_given && at < length2 && partner_given[at] != '-') ++at;
            last.refuse_input("strand 2: the partner strand holds a gap at position " +
                              std::to_string(at + 1) + "; give it as the aligned strand 2");
        } else {
            NearestNeighbour::compute_duplex(*model, strand1, strand2, length1, last,
                                             partner_given);
        }
        if (!last.value.is_ok()) {
            // One closing record carries the flags of the failed computation, and why.
            TNemMessageInfo failure(last.value.flags, ST_CLOSING);
            failure.reason = last.reason;
            last.messages.push_back(failure);
            show_diagnostics(hold);
        } else if (const TVerdict v = verdict(); v != TVerdict::usable) {
            // Scored without error, but no stable duplex: the closing record says why.
            TNemMessageInfo failure(1, ST_CLOSING);
            failure.reason = verdict_reason(v);
            last.messages.push_back(failure);
        }
    } catch (const TFatalError& e) {
        show_diagnostics(hold);
        // A broken invariant inside the model: no usable result.
        report(e.what(), "IMeltReaction::compute_duplex");
        last.value = TdGdH();
        last.value.mark(E_ERROR_NM);
        last.messages.clear();
        return false;
    } catch (...) {
        show_diagnostics(hold);
        // Out of memory in the middle of a computation: no usable result.
        last.value = TdGdH();
        last.value.mark(E_ERROR_NM);
        last.messages.clear();
        return false;
    }
    return true;
}

void TMeltReactionImpl::fill_record(TDuplexRecord& r, const char* s1, std::uint32_t n1,
                                    const char* s2, std::uint32_t n2) {
    std::memset(&r, 0, sizeof r);
    if (n1 == n2 && s1 != nullptr && s2 != nullptr) r.columns = given_columns(s1, s2, n1);
    float values[2];
    r.valid = static_cast<uint8_t>(get_dGdH(values));
    r.dG = values[0];
    r.dH = values[1];
    get_corrected_dGdH(values);
    r.dG_corrected = values[0];
    r.dH_corrected = values[1];
    r.Tm = getTm(&r.dS);
    r.messages = static_cast<int32_t>(last.messages.size());
}

int32_t TMeltReactionImpl::compute_duplex(const char* strand1, const char* strand2, uint32_t length,
                                          int32_t /*reserved1*/, int32_t /*reserved2*/,
                                          INemMessagePacket** packet) {
    if (packet) *packet = nullptr;
    begin_report();
    result_factor = 0;
    if (model == nullptr) return 0;
    if (!run(strand1, length, strand2, length)) return 0;
    // The packet copies the messages; a client that passed no out pointer gets none.
    if (packet) *packet = TNemMessagePacketImpl::create(last.messages);
    return valid() ? 1 : 0;
}

HRESULT TMeltReactionImpl::compute_duplexes(uint32_t count, const char* strands1,
                                            const uint32_t* lengths1, const char* strands2,
                                            const uint32_t* lengths2, TDuplexRecord* results,
                                            INemMessagePacket** packets) {
    return compute_duplexes2(count, VELTRANE_DUPLEX_ALIGNED, strands1, lengths1, strands2, lengths2,
                             results, nullptr, packets);
}

HRESULT TMeltReactionImpl::compute_duplexes2(uint32_t count, uint32_t flags, const char* strands1,
                                             const uint32_t* lengths1, const char* strands2,
                                             const uint32_t* lengths2, TDuplexRecord* results,
                                             TDuplexChoice* choices, INemMessagePacket** packets) {
    if (count == 0) return S_OK;
    if (lengths1 == nullptr || lengths2 == nullptr || results == nullptr) return E_POINTER;
    if (packets)
        for (uint32_t k = 0; k < count; ++k) packets[k] = nullptr;
    if ((flags & ~kKnownFlags) != 0) return E_INVALIDARG;
    if (model == nullptr) return E_FAIL;
    begin_report();
    const bool partner = (flags & VELTRANE_DUPLEX_PARTNER) != 0;
    const bool automatic = (flags & VELTRANE_DUPLEX_AUTO_FACTOR) != 0;
    const std::uint8_t base_factor = corrections.get_conditions().OligCFactor;
    const char* s1 = strands1;
    const char* s2 = strands2;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t n1 = lengths1[k], n2 = lengths2[k];
        // Strand 2 as the model reads it: aligned under strand 1.
        const char* aligned2 = s2;
        bool refused = false;
        if (partner && s2 != nullptr) {
            try {
                partner_buffer.resize(n2);
            } catch (...) {
                return E_OUTOFMEMORY;
            }
            refused = !partner_to_aligned(s2, n2, &partner_buffer[0]);
            aligned2 = partner_buffer.data();
        }
        const bool self = n1 == n2 && s1 != nullptr && aligned2 != nullptr &&
                          is_self_complementary(s1, aligned2, n1);
        const std::uint8_t factor =
            automatic && self ? ThDCorrections::kSelfComplementary : base_factor;
        result_factor = factor == base_factor ? 0 : factor;
        run(s1, n1, aligned2, n2, refused, partner ? s2 : nullptr);
        fill_record(results[k], s1, n1, aligned2, n2);
        if (choices) {
            TDuplexChoice& c = choices[k];
            std::memset(&c, 0, sizeof c);
            c.factor = factor;
            c.self_complementary = self ? 1 : 0;
            c.refused = last.value.has(E_INPUT_NM)   ? VELTRANE_E_INPUT_NM
                        : last.value.has(E_LOWID_NM) ? VELTRANE_E_LOWID_NM
                                                     : 0;
        }
        if (packets && !last.messages.empty())
            packets[k] = TNemMessagePacketImpl::create(last.messages);
        if (s1) s1 += n1;
        if (s2) s2 += n2;
    }
    return S_OK;
}

HRESULT TMeltReactionImpl::aligned_strand(const char* partner, uint32_t length, char* aligned) {
    if (length > 0 && (partner == nullptr || aligned == nullptr)) return E_POINTER;
    return partner_to_aligned(partner, length, aligned) ? S_OK : S_FALSE;
}

HRESULT TMeltReactionImpl::keep_error_text(int32_t keep) {
    if (keep != 0 && keep != 1) return E_INVALIDARG;
    keep_errors = keep == 1;
    corrections.set_message_stream(keep_errors ? &kept : nullptr);
    return S_OK;
}

uint32_t TMeltReactionImpl::get_error_text(char* buffer, uint32_t size) {
    const std::string text = kept.str();
    if (buffer != nullptr && size > 0) {
        const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<uint32_t>(text.size());
}

void TMeltReactionImpl::begin_report() {
    if (keep_errors) kept.str(std::string());
}

void TMeltReactionImpl::report(const std::string& text, const char* caption) {
    if (!keep_errors) {
        Platform::message_box(text, caption, true);
        return;
    }
    try {
        kept << Platform::message_box_line(text, caption, true);
    } catch (...) {
        // no memory for the text: the failure is told by the result all the same
    }
}

void TMeltReactionImpl::show_diagnostics(TDiagnosticHold& hold) {
    if (keep_errors) {
        try {
            kept << hold.text();
        } catch (...) {
            // no memory for the text: the failure is told by the result all the same
        }
        hold.clear();
        return;
    }
    hold.show();
}

void TMeltReactionImpl::reset() {
    last.value = TdGdH();
    last.messages.clear();
    result_factor = 0;
}

// --- derived values ----------------------------------------------------------------

TdGdH TMeltReactionImpl::corrected() const {
    TdGdH d = last.value;
    corrections.apply_MChip_corrections(d);
    return d;
}

TMeltReactionImpl::TVerdict TMeltReactionImpl::verdict() const {
    const TdGdH& raw = last.value;
    if (raw.is_zero() || !raw.is_ok()) return TVerdict::failed;
    const TdGdH d = corrected();
    if (!std::isfinite(raw.dG) || !std::isfinite(raw.dH) || !std::isfinite(d.dG) ||
        !std::isfinite(d.dH))
        return TVerdict::failed;
    // A duplex forms on cooling only when forming it gives off heat; with dH >= 0 the two-state
    // formula still yields a number, but not a melting temperature.
    if (!(raw.dH < 0) || !(d.dH < 0)) return TVerdict::not_exothermic;
    const ThDCorrections conditions = in_force();
    if (!conditions.salt_defined(duplex_size())) return TVerdict::no_salt_value;
    float dS = 0;
    const float tm = conditions.getTm(d, duplex_size(), dS);
    if (std::isnan(tm) || !std::isfinite(dS) || tm == HUGE_VALF) return TVerdict::failed;
    // Tm = dH/(dS + R ln C): a denominator >= 0 puts it at or below 0 K (the strands never
    // pair at any temperature).
    if (!(tm > kAbsoluteZeroC)) return TVerdict::never_melts;
    return TVerdict::usable;
}

std::string TMeltReactionImpl::verdict_reason(TVerdict v) const {
    char text[200];
    switch (v) {
        case TVerdict::not_exothermic: {
            const double dH = last.value.dH < 0 ? corrected().dH : last.value.dH;
            std::snprintf(text, sizeof text,
                          "no stable duplex: the enthalpy %+.2f kcal/mol%s is not negative", dH,
                          last.value.dH < 0 ? " (corrected)" : "");
            return text;
        }
        case TVerdict::never_melts:
            return "no stable duplex: the melting temperature would lie at or below absolute "
                   "zero (dS + R ln C is not negative)";
        case TVerdict::no_salt_value:
            return "no melting temperature: the salt model owczarzy2008 needs at least two base "
                   "pairs and a free cation";
        case TVerdict::usable:
        case TVerdict::failed:
            break;
    }
    return std::string();
}

int32_t TMeltReactionImpl::is_valid() { return valid() ? 1 : 0; }

int32_t TMeltReactionImpl::get_dGdH(float* dGdH) {
    if (dGdH == nullptr) return valid() ? 1 : 0;
    dGdH[0] = dGdH[1] = 0;
    if (!valid()) return 0;
    dGdH[0] = static_cast<float>(last.value.dG);
    dGdH[1] = static_cast<float>(last.value.dH);
    return 1;
}

int32_t TMeltReactionImpl::get_corrected_dGdH(float* dGdH) {
    if (dGdH == nullptr) return valid() ? 1 : 0;
    dGdH[0] = dGdH[1] = 0;
    if (!valid()) return 0;
    const TdGdH d = corrected();
    dGdH[0] = static_cast<float>(d.dG);
    dGdH[1] = static_cast<float>(d.dH);
    return 1;
}

float TMeltReactionImpl::getTm(float* entropy) {
    float dS = 0;
    float tm = kAbsoluteZeroC;
    if (valid() && in_force().salt_defined(duplex_size()))
        tm = in_force().getTm(corrected(), duplex_size(), dS);
    if (entropy) *entropy = dS;
    return tm;
}

HRESULT TMeltReactionImpl::get_dGm_net(const float* strand1, const float* strand2,
                                       float temperature, float* out) {
    begin_report();
    if (out) *out = 0;
    if (out == nullptr || strand1 == nullptr || strand2 == nullptr || !valid() ||
        !in_force().salt_defined(duplex_size()))
        return E_FAIL;
    const TdGdH A = structure(strand1), B = structure(strand2);
    if (A.is_zero() && B.is_zero()) return E_FAIL;
    try {
        *out = in_force().get_dGm_net(corrected(), duplex_size(), A, B, temperature);
    } catch (...) {
        return E_FAIL;
    }
    if (!std::isfinite(*out)) {  // a value that is not a number is never a result
        *out = 0;
        return E_FAIL;
    }
    return S_OK;  // also when the temperature was out of range and the value is 0
}

HRESULT TMeltReactionImpl::getTm_net(const float* strand1, const float* strand2, float* out) {
    begin_report();
    if (out) *out = 0;
    if (out == nullptr || strand1 == nullptr || strand2 == nullptr || !valid() ||
        !in_force().salt_defined(duplex_size()))
        return E_FAIL;
    const TdGdH A = structure(strand1), B = structure(strand2);
    if (A.is_zero() && B.is_zero()) return E_FAIL;
    float tm;
    try {
        tm = static_cast<float>(in_force().getTm_net(corrected(), duplex_size(), A, B));
    } catch (...) {
        return E_FAIL;
    }
    *out = tm;
    return (tm >= 0 && tm <= 100) ? S_OK : E_FAIL;
}

// --- conditions as a user writes them -------------------------------------------------

int32_t TMeltReactionImpl::read_concentration(int32_t quantity, const char* text, float* mol_per_l,
                                              char* message, uint32_t size) {
    try {
        if (text == nullptr || mol_per_l == nullptr) {
            put_message("no text or no place for the value", message, size);
            return kConcentrationRefused;
        }
        std::string said;
        const int verdict = NearestNeighbour::read_concentration(quantity, text, *mol_per_l, said);
        put_message(said, message, size);
        return verdict;
    } catch (...) {
        put_message("out of memory", message, size);
        return kConcentrationRefused;
    }
}

int32_t TMeltReactionImpl::check_concentration(int32_t quantity, float mol_per_l, char* message,
                                               uint32_t size) {
    try {
        std::string said;
        const int verdict = NearestNeighbour::check_concentration(quantity, mol_per_l, said);
        put_message(said, message, size);
        return verdict;
    } catch (...) {
        put_message("out of memory", message, size);
        return kConcentrationRefused;
    }
}

int32_t TMeltReactionImpl::read_parameter_file(const char* path, char* message, uint32_t size) {
    try {
        if (path == nullptr) {
            put_message("no file name", message, size);
            return kConcentrationRefused;
        }
        std::string said;
        const int verdict = corrections.read_conditions_file(path, said);
        put_message(said, message, size);
        return verdict;
    } catch (...) {
        put_message("out of memory", message, size);
        return kConcentrationRefused;
    }
}

// --- salt model ----------------------------------------------------------------------

HRESULT TMeltReactionImpl::set_salt_model(int32_t model) {
    return corrections.set_salt_model(model) ? S_OK : E_INVALIDARG;
}

HRESULT TMeltReactionImpl::get_salt_model(int32_t* model) {
    if (model == nullptr) return E_POINTER;
    *model = corrections.salt_model();
    return S_OK;
}

}  // namespace NearestNeighbour
