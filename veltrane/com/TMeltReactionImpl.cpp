#include "com/TMeltReactionImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "com/TNemMessagePacketImpl.h"
#include "com/com_counts.h"
#include "com/com_unknown.h"
#include "dgdh/diagnostics.h"
#include "dgdh/fatal.h"
#include "nemtor/TThermODyn.h"
#include "realign/TReAlign.h"
#include "thd_correct/concentration.h"

namespace NearestNeighbour {

namespace {

constexpr float kAbsoluteZeroC = -273.15f;  // failure value of the melting temperatures, C

// Lower-cased letter of an aligned strand.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One of "acgti-" (the terminating NUL is not a strand letter).
bool strand_letter(char c) {
    return c == 'a' || c == 'c' || c == 'g' || c == 't' || c == 'i' || c == '-';
}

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

TMeltReactionImpl::TMeltReactionImpl(const TNemtor* energy_model) : model(energy_model) {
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
    // IMeltBatch is the second table of the same object, IMeltConditions the third.
    if (out != nullptr && veltrane_guid_equal(&iid, &IID_IMeltBatch)) {
        *out = static_cast<IMeltBatch*>(this);
        AddRef();
        return S_OK;
    }
    if (out != nullptr && veltrane_guid_equal(&iid, &IID_IMeltConditions)) {
        *out = static_cast<IMeltConditions*>(this);
        AddRef();
        return S_OK;
    }
    return query_own_interface<IMeltReaction>(this, IID_IMeltReaction, iid, out);
}

uint32_t TMeltReactionImpl::AddRef() { return add_reference(refs); }

uint32_t TMeltReactionImpl::Release() { return release_reference(this, refs); }

// --- conditions --------------------------------------------------------------

int32_t TMeltReactionImpl::set_conditions(const TReactionConditions* conditions) {
    if (conditions == nullptr) return 0;
    try {
        return corrections.set_conditions(*conditions) == 0 ? 1 : 0;
    } catch (const TFatalError& e) {
        Platform::message_box(e.what(), "IMeltReaction::set_conditions", true);
        return 0;
    } catch (...) {
        return 0;
    }
}

int32_t TMeltReactionImpl::reset_all(const char* prm_path) {
    if (prm_path == nullptr) return 0;
    try {
        return corrections.reset_all(prm_path) ? 1 : 0;
    } catch (const TFatalError& e) {
        // A broken parameter file: the conditions stay as they were.
        Platform::message_box(e.what(), "IMeltReaction::reset_all", true);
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

void TMeltReactionImpl::compute(const char* s1, const char* s2, std::uint32_t len) {
    result = TdGdH();
    messages.clear();
    pairs = gc_pairs = 0;

    // Aligned columns from position 1, NUL before and after them: the energy model
    // reads one letter beyond each end.
    std::vector<char> a1(std::size_t(len) + 2, '\0');
    std::vector<char> a2(std::size_t(len) + 2, '\0');
    float matches = 0;
    std::uint32_t n = 0;
    if (len > 0 && (s1 == nullptr || s2 == nullptr)) {
        result.mark(E_ERROR_NM);
        result.mark(E_INPUT_NM);
    } else {
        for (std::uint32_t i = 0; i < len; ++i) {
            const char c1 = lower(s1[i]);
            const char c2 = lower(s2[i]);
            if (!strand_letter(c2) || !strand_letter(c1)) {
                result.mark(E_ERROR_NM);
                result.mark(E_INPUT_NM);
                break;
            }
            if (c1 == '-' && c2 == '-') continue;  // a column of gaps only is dropped
            if (c1 == c2) matches += 1;
            a1[n + 1] = c1;
            a2[n + 1] = c2;
            ++n;
        }
    }
    columns = n;
    if (n == 0 || n > kMaxColumns) {
        result.mark(E_ERROR_NM);
        result.mark(E_INPUT_NM);
    }
    if (!result.is_ok()) return;

    // Identity over the columns from the first to the last where both strands have a letter:
    // overhangs (a "-" on one strand at either end) leave the denominator, internal gaps count.
    std::uint32_t first = 0, last = 0;
    for (std::uint32_t k = 1; k <= n; ++k) {
        if (a1[k] == '-' || a2[k] == '-') continue;
        if (first == 0) first = k;
        last = k;
    }
    const std::uint32_t span = first == 0 ? n : last - first + 1;
    const float identity = matches / static_cast<float>(span);
    if (identity <= 0.5f) {
        result.mark(E_ERROR_NM);
        result.mark(E_LOWID_NM);
        return;
    }

    const TStrands given{a1.data() + 1, a2.data() + 1};
    TThermODyn thermo(*model);
    result = score_duplex(given.s1, given.s2, int(n), thermo, messages);

    int pair_count = 0;
    if (alignment_doubtful(given.s1, given.s2, int(n), *model, pair_count)) {
        const ReAlignment::TReAlign realigned(given.s1, given.s2, int(n), *model, kMinStem);
        const TdGdH r = realigned.total_weight();
        if (r.is_ok()) {
            const int L = realigned.length();
            std::vector<char> b1(std::size_t(L) + 2, '\0');
            std::vector<char> b2(std::size_t(L) + 2, '\0');
            realigned.get_alignment(b1.data() + 1, b2.data() + 1, L);
            std::vector<TNemMessageInfo> collected;
            realigned.get_messages(collected);
            // Adopted when strictly more stable, and always in place of a failed scoring:
            // a result that carries the error bit never wins against a valid realignment.
            if (!result.is_ok() || r.dG < result.dG) {
                result = r;
                columns = static_cast<std::uint32_t>(L);
                messages.swap(collected);
                a1.swap(b1);
                a2.swap(b2);
            }
        }
    }
    // Base pairs of the duplex kept, for the magnesium salt model.
    for (std::uint32_t k = 1; k <= columns; ++k) {
        const char c = a1[k];
        if (c == a2[k] && c != '-') {
            ++pairs;
            if (c == 'g' || c == 'c') ++gc_pairs;
        }
    }
}

bool TMeltReactionImpl::run(const char* strand1, std::uint32_t length1, const char* strand2,
                            std::uint32_t length2) {
    // The lookups' and the realignment's lines about this duplex are shown only when its
    // scoring failed (they say why): a realignment tried and dropped leaves no trace.
    TDiagnosticHold hold;
    try {
        if (length1 == length2) {
            compute(strand1, strand2, length1);
        } else {
            result = TdGdH();
            messages.clear();
            columns = 0;
            result.mark(E_ERROR_NM);
            result.mark(E_INPUT_NM);
        }
        if (!result.is_ok()) {
            // One closing record carries the flags of the failed computation.
            TNemMessageInfo failure(result.flags, ST_CLOSING);
            messages.push_back(failure);
        } else if (const TVerdict v = verdict(); v != TVerdict::usable) {
            // Scored without error, but no stable duplex: the closing record says why.
            TNemMessageInfo failure(1, ST_CLOSING);
            failure.reason = verdict_reason(v);
            messages.push_back(failure);
        }
        if (!result.is_ok()) hold.show();
    } catch (const TFatalError& e) {
        hold.show();
        // A broken invariant inside the model: no usable result.
        Platform::message_box(e.what(), "IMeltReaction::compute_duplex", true);
        result = TdGdH();
        result.mark(E_ERROR_NM);
        messages.clear();
        return false;
    } catch (...) {
        hold.show();
        // Out of memory in the middle of a computation: no usable result.
        result = TdGdH();
        result.mark(E_ERROR_NM);
        messages.clear();
        return false;
    }
    return true;
}

int32_t TMeltReactionImpl::compute_duplex(const char* strand1, const char* strand2, uint32_t length,
                                          int32_t /*reserved1*/, int32_t /*reserved2*/,
                                          INemMessagePacket** packet) {
    if (packet) *packet = nullptr;
    if (model == nullptr) return 0;
    if (!run(strand1, length, strand2, length)) return 0;
    // The packet copies the messages; a client that passed no out pointer gets none.
    if (packet) *packet = TNemMessagePacketImpl::create(messages);
    return valid() ? 1 : 0;
}

HRESULT TMeltReactionImpl::compute_duplexes(uint32_t count, const char* strands1,
                                            const uint32_t* lengths1, const char* strands2,
                                            const uint32_t* lengths2, TDuplexRecord* results,
                                            INemMessagePacket** packets) {
    if (count == 0) return S_OK;
    if (lengths1 == nullptr || lengths2 == nullptr || results == nullptr) return E_POINTER;
    if (packets)
        for (uint32_t k = 0; k < count; ++k) packets[k] = nullptr;
    if (model == nullptr) return E_FAIL;
    const char* s1 = strands1;
    const char* s2 = strands2;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t n1 = lengths1[k], n2 = lengths2[k];
        TDuplexRecord& r = results[k];
        std::memset(&r, 0, sizeof r);
        run(s1, n1, s2, n2);
        if (n1 == n2 && s1 != nullptr && s2 != nullptr)
            for (uint32_t i = 0; i < n1; ++i) r.columns += !(s1[i] == '-' && s2[i] == '-');
        float values[2];
        r.valid = static_cast<uint8_t>(get_dGdH(values));
        r.dG = values[0];
        r.dH = values[1];
        get_corrected_dGdH(values);
        r.dG_corrected = values[0];
        r.dH_corrected = values[1];
        r.Tm = getTm(&r.dS);
        r.messages = static_cast<int32_t>(messages.size());
        if (packets && !messages.empty()) packets[k] = TNemMessagePacketImpl::create(messages);
        if (s1) s1 += n1;
        if (s2) s2 += n2;
    }
    return S_OK;
}

void TMeltReactionImpl::reset() {
    result = TdGdH();
    messages.clear();
}

// --- derived values ----------------------------------------------------------------

TdGdH TMeltReactionImpl::corrected() const {
    TdGdH d = result;
    corrections.apply_MChip_corrections(d);
    return d;
}

TMeltReactionImpl::TVerdict TMeltReactionImpl::verdict() const {
    if (result.is_zero() || !result.is_ok()) return TVerdict::failed;
    const TdGdH d = corrected();
    if (!std::isfinite(result.dG) || !std::isfinite(result.dH) || !std::isfinite(d.dG) ||
        !std::isfinite(d.dH))
        return TVerdict::failed;
    // A duplex forms on cooling only when forming it gives off heat; with dH >= 0 the two-state
    // formula still yields a number, but not a melting temperature.
    if (!(result.dH < 0) || !(d.dH < 0)) return TVerdict::not_exothermic;
    if (!corrections.salt_defined(duplex_size())) return TVerdict::no_salt_value;
    float dS = 0;
    const float tm = corrections.getTm(d, duplex_size(), dS);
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
            const double dH = result.dH < 0 ? corrected().dH : result.dH;
            std::snprintf(text, sizeof text,
                          "no stable duplex: the enthalpy %+.2f kcal/mol%s is not negative", dH,
                          result.dH < 0 ? " (corrected)" : "");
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
    dGdH[0] = static_cast<float>(result.dG);
    dGdH[1] = static_cast<float>(result.dH);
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
    if (valid() && corrections.salt_defined(duplex_size()))
        tm = corrections.getTm(corrected(), duplex_size(), dS);
    if (entropy) *entropy = dS;
    return tm;
}

HRESULT TMeltReactionImpl::get_dGm_net(const float* strand1, const float* strand2,
                                       float temperature, float* out) {
    if (out) *out = 0;
    if (out == nullptr || strand1 == nullptr || strand2 == nullptr || !valid() ||
        !corrections.salt_defined(duplex_size()))
        return E_FAIL;
    const TdGdH A = structure(strand1), B = structure(strand2);
    if (A.is_zero() && B.is_zero()) return E_FAIL;
    try {
        *out = corrections.get_dGm_net(corrected(), duplex_size(), A, B, temperature);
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
    if (out) *out = 0;
    if (out == nullptr || strand1 == nullptr || strand2 == nullptr || !valid() ||
        !corrections.salt_defined(duplex_size()))
        return E_FAIL;
    const TdGdH A = structure(strand1), B = structure(strand2);
    if (A.is_zero() && B.is_zero()) return E_FAIL;
    float tm;
    try {
        tm = static_cast<float>(corrections.getTm_net(corrected(), duplex_size(), A, B));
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
