#include "reaction/reaction.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "dgdh/fatal.h"
#include "dgdh/units.h"
#include "platform/platform.h"

namespace NearestNeighbour {

namespace {

// A strand that forms no structure enters the net melting temperature with this free energy
// (kcal/mol, dH 0): its folding constant exp(-dG / RT) is then 0 in double precision at every
// temperature of the bracket (exp(-1300) and below), so it takes no part, whereas (0, 0) would
// enter with a constant of 1.
constexpr float kNoStructureDG = 1000.0f;

// The record of a folding.
TFoldRecord record(const TFoldResult& f) {
    TFoldRecord r{};
    r.valid = f.energy.is_ok() ? 1 : 0;
    if (!r.valid) return r;
    r.pairs = f.pairs;
    r.dG = f.energy.dG;
    r.dH = f.energy.dH;
    r.dS = f.pairs > 0 ? fold_entropy(f) : 0.0;
    r.Tm = fold_tm(f);
    return r;
}

// A folding as the interface reports it.
TFolded folded(const TFoldResult& f) {
    TFolded out;
    out.record = record(f);
    out.structure = f.structure;
    return out;
}

}  // namespace

TReaction::TReaction(const TNemtor* energy_model, const TNemtor* fitted)
    : model(energy_model), fitted_fold(fitted) {}

// --- conditions --------------------------------------------------------------

bool TReaction::set_conditions(const TReactionConditions& conditions) {
    begin_report();
    try {
        return corrections.set_conditions(conditions) == 0;
    } catch (const TFatalError& e) {
        report(e.what(), "IMeltReaction::set_conditions");
        return false;
    }
}

bool TReaction::reset_all(const char* prm_path) {
    begin_report();
    try {
        return corrections.reset_all(prm_path);
    } catch (const TFatalError& e) {
        // A broken parameter file: the conditions stay as they were.
        report(e.what(), "IMeltReaction::reset_all");
        return false;
    }
}

void TReaction::setMChip_corrections(std::uint8_t type) {
    begin_report();
    corrections.setMChip_corrections(type);
}

void TReaction::setMChip_user_corrections(const float* g, const float* h) {
    corrections.setMChip_user_corrections(g, h);
}

std::uint8_t TReaction::getMChip_corrections(float* g, float* h) const {
    return corrections.getMChip_corrections(g, h);
}

bool TReaction::set_salt_model(int salt_model) { return corrections.set_salt_model(salt_model); }

int TReaction::read_conditions_file(const std::string& path, std::string& said) {
    return corrections.read_conditions_file(path, said);
}

// --- messages --------------------------------------------------------------------

void TReaction::begin_report() {
    if (keep_errors) kept.str(std::string());
}

void TReaction::keep_line(const std::string& text) {
    if (!keep_errors) return;
    try {
        kept << text << '\n';
    } catch (...) {
        // no memory for the text: the failure is told by the result all the same
    }
}

void TReaction::keep_messages(bool keep) {
    keep_errors = keep;
    corrections.set_message_stream(keep_errors ? &kept : nullptr);
}

void TReaction::report(const std::string& text, const char* caption) {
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

void TReaction::show_diagnostics(TDiagnosticHold& hold) {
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

// --- duplex computation ----------------------------------------------------------

namespace {

// Column (from 1) of the first inosine of a strand of length letters; 0 when it holds none.
std::uint32_t inosine_column(const char* strand, std::uint32_t length) {
    for (std::uint32_t k = 0; strand != nullptr && k < length; ++k)
        if (strand[k] == 'i' || strand[k] == 'I') return k + 1;
    return 0;
}

}  // namespace

bool TReaction::run(const char* strand1, std::uint32_t length1, const char* strand2,
                    std::uint32_t length2, bool refused, const char* partner_given) {
    // The lookups' and the realignment's lines about this duplex are shown only when its
    // scoring failed (they say why): a realignment tried and dropped leaves no trace.
    TDiagnosticHold hold;
    try {
        last_strand1.assign(strand1 != nullptr ? strand1 : "", strand1 != nullptr ? length1 : 0);
        last_strand2.assign(strand2 != nullptr ? strand2 : "", strand2 != nullptr ? length2 : 0);
        std::string unequal;
        if (!check_lengths(length1, length2, unequal)) {
            last.refuse_input(unequal);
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

void TReaction::fill_record(TDuplexRecord& r, const char* s1, std::uint32_t n1, const char* s2,
                            std::uint32_t n2) const {
    std::memset(&r, 0, sizeof r);
    if (n1 == n2 && s1 != nullptr && s2 != nullptr) r.columns = given_columns(s1, s2, n1);
    float values[2];
    r.valid = static_cast<uint8_t>(dGdH(values) ? 1 : 0);
    r.dG = values[0];
    r.dH = values[1];
    corrected_dGdH(values);
    r.dG_corrected = values[0];
    r.dH_corrected = values[1];
    r.Tm = Tm(&r.dS);
    r.messages = static_cast<int32_t>(last.messages.size());
}

bool TReaction::compute(const char* strand1, const char* strand2, std::uint32_t length) {
    begin_report();
    result_factor = 0;
    if (model == nullptr) return false;
    return run(strand1, length, strand2, length);
}

void TReaction::compute_batch(std::uint32_t count, TBatchForm form, const char* strands1,
                              const std::uint32_t* lengths1, const char* strands2,
                              const std::uint32_t* lengths2, TDuplexRecord* results,
                              TDuplexChoice* choices,
                              const std::function<void(std::uint32_t)>& each) {
    begin_report();
    const std::uint8_t base_factor = corrections.get_conditions().OligCFactor;
    const char* s1 = strands1;
    const char* s2 = strands2;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t n1 = lengths1[k], n2 = form.complement ? n1 : lengths2[k];
        // Strand 2 as the model reads it: aligned under strand 1.
        const char* aligned2 = form.complement ? s1 : s2;
        bool refused = false;
        if (form.partner && s2 != nullptr) {
            partner_buffer.resize(n2);
            refused = !partner_to_aligned(s2, n2, &partner_buffer[0]);
            aligned2 = partner_buffer.data();
        }
        const bool self = n1 == n2 && s1 != nullptr && aligned2 != nullptr &&
                          is_self_complementary(s1, aligned2, n1);
        const std::uint8_t factor =
            form.automatic && self ? ThDCorrections::kSelfComplementary : base_factor;
        result_factor = factor == base_factor ? 0 : factor;
        run(s1, n1, aligned2, n2, refused, form.partner ? s2 : nullptr);
        // Inosine pairs with every base: a strand holding it has no single perfect partner.
        if (form.complement && last.value.is_ok()) {
            const std::uint32_t at = inosine_column(s1, n1);
            if (at != 0) {
                last.refuse_input("strand 1 holds inosine (I at column " + std::to_string(at) +
                                  "), which has no single perfect partner; give the partner "
                                  "strand");
                TNemMessageInfo failure(last.value.flags, ST_CLOSING);
                failure.reason = last.reason;
                last.messages.push_back(failure);
            }
        }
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
        if (each) each(k);
        if (s1) s1 += n1;
        if (s2 && !form.complement) s2 += n2;
    }
}

void TReaction::reset() {
    last.value = TdGdH();
    last.messages.clear();
    last_strand1.clear();
    last_strand2.clear();
    result_factor = 0;
}

std::string TReaction::reason() const {
    if (last.messages.empty() || last.messages.back().state != ST_CLOSING) return std::string();
    return last.messages.back().reason;
}

// --- derived values ----------------------------------------------------------------

TdGdH TReaction::corrected() const {
    TdGdH d = last.value;
    corrections.apply_MChip_corrections(d);
    return d;
}

TVerdict TReaction::verdict() const {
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

std::string TReaction::verdict_reason(TVerdict v) const {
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

bool TReaction::dGdH(float* out) const {
    out[0] = out[1] = 0;
    if (!valid()) return false;
    out[0] = static_cast<float>(last.value.dG);
    out[1] = static_cast<float>(last.value.dH);
    return true;
}

bool TReaction::corrected_dGdH(float* out) const {
    out[0] = out[1] = 0;
    if (!valid()) return false;
    const TdGdH d = corrected();
    out[0] = static_cast<float>(d.dG);
    out[1] = static_cast<float>(d.dH);
    return true;
}

float TReaction::Tm(float* entropy) const {
    float dS = 0;
    float tm = kAbsoluteZeroC;
    if (valid() && in_force().salt_defined(duplex_size()))
        tm = in_force().getTm(corrected(), duplex_size(), dS);
    if (entropy) *entropy = dS;
    return tm;
}

float TReaction::dG_conditions() const {
    float dS = 0;
    const float tm = Tm(&dS);
    if (!(tm > kAbsoluteZeroC)) return NAN;
    // dH - Tref dS with the dS of the melting temperature: the salt (and symmetry) terms of
    // the conditions included, and the MChip correction where one is set.
    return static_cast<float>(corrected().dH - static_cast<double>(corrections.Tref()) * dS);
}

bool TReaction::dGm_net(const TdGdH& A, const TdGdH& B, float temperature, float& out) {
    begin_report();
    out = 0;
    if (!valid() || !in_force().salt_defined(duplex_size())) return false;
    if (A.is_zero() && B.is_zero()) return false;
    try {
        out = in_force().get_dGm_net(corrected(), duplex_size(), A, B, temperature);
    } catch (...) {
        return false;
    }
    if (!std::isfinite(out)) {  // a value that is not a number is never a result
        out = 0;
        return false;
    }
    return true;  // also when the temperature was out of range and the value is 0
}

bool TReaction::Tm_net(const TdGdH& A, const TdGdH& B, float& out) {
    begin_report();
    out = 0;
    if (!valid() || !in_force().salt_defined(duplex_size())) return false;
    if (A.is_zero() && B.is_zero()) return false;
    float tm;
    try {
        tm = static_cast<float>(in_force().getTm_net(corrected(), duplex_size(), A, B));
    } catch (...) {
        return false;
    }
    out = tm;
    return tm >= 0 && tm <= 100;
}

// --- folding ---------------------------------------------------------------------

bool TReaction::set_fold_model(int choice) {
    if (choice != kFoldFitted && choice != kFoldPublished) return false;
    if (choice == kFoldFitted && fitted_fold == nullptr) return false;
    fold_choice = choice;
    return true;
}

TFoldOutcome TReaction::fold(const char* strand, std::uint32_t length, TFolded& out) const {
    out = TFolded();
    // Refused before anything is read or allocated: the time of a refusal never grows with
    // the length asked for.
    if (length == 0 || length > kMaxFoldLength) {
        out.reason = length == 0 ? "the strand is empty"
                                 : std::to_string(length) + " letters; at most " +
                                       std::to_string(kMaxFoldLength) + " are folded";
        return TFoldOutcome::bad_strand;
    }
    const TFoldResult f =
        fold_strand(*folding_model(), strand, length, corrections.salt_entropy_per_pair());
    if (!f.energy.is_ok()) {
        // The first letter that is not a base, at its column counted in letters.
        std::uint32_t column = 0;
        for (std::uint32_t k = 0; k < length; ++k) {
            const auto c = static_cast<unsigned char>(strand[k]);
            if ((c & 0xC0) != 0x80) ++column;  // a UTF-8 continuation byte is no new letter
            if (std::strchr("acgtACGT", c) != nullptr && c != 0) continue;
            std::size_t end = k + 1;
            while (end < length && (static_cast<unsigned char>(strand[end]) & 0xC0) == 0x80) ++end;
            out.reason = "'" + std::string(strand + k, end - k) + "' at column " +
                         std::to_string(column) + " is not one of A, C, G, T";
            break;
        }
        return TFoldOutcome::bad_strand;
    }
    out = folded(f);
    return out.record.valid ? TFoldOutcome::done : TFoldOutcome::bad_strand;
}

bool TReaction::is_last_duplex(const char* strand1, const char* strand2,
                               std::uint32_t length) const {
    if (length != last_strand1.size() || length != last_strand2.size()) return false;
    for (std::uint32_t k = 0; k < length; ++k)
        if (std::tolower(static_cast<unsigned char>(strand1[k])) !=
                std::tolower(static_cast<unsigned char>(last_strand1[k])) ||
            std::tolower(static_cast<unsigned char>(strand2[k])) !=
                std::tolower(static_cast<unsigned char>(last_strand2[k])))
            return false;
    return true;
}

TFoldOutcome TReaction::Tm_net_folded(const char* strand1, const char* strand2,
                                      std::uint32_t length, float& tm, TFolded& fold1,
                                      TFolded& fold2) {
    tm = 0;
    // The net melting temperature belongs to the last duplex: other strands, or another
    // length, would mix its energies with the folds of strands it was never computed for.
    if (!last_strand1.empty() && !is_last_duplex(strand1, strand2, length))
        return TFoldOutcome::not_last;
    const double pair_entropy = corrections.salt_entropy_per_pair();
    const std::string s1 = strand1_molecule(strand1, length),
                      s2 = partner_molecule(strand2, length);
    TFoldResult a = fold_strand(*folding_model(), s1.data(), s1.size(), pair_entropy);
    TFoldResult b = fold_strand(*folding_model(), s2.data(), s2.size(), pair_entropy);
    if (!a.energy.is_ok()) a.structure.assign(s1.size(), '.');
    if (!b.energy.is_ok()) b.structure.assign(s2.size(), '.');
    fold1 = folded(a);
    fold2 = folded(b);
    if (!a.energy.is_ok() || !b.energy.is_ok()) return TFoldOutcome::bad_strand;
    if (!valid()) return TFoldOutcome::no_value;
    if (a.pairs == 0 && b.pairs == 0) {
        // no structure to compete with the duplex: the two-state melting temperature
        const float two_state = Tm(nullptr);
        if (!(two_state > kAbsoluteZeroC)) return TFoldOutcome::no_value;
        tm = two_state;
        return TFoldOutcome::done;
    }
    const auto given = [](const TFoldResult& f) {
        return f.pairs > 0 ? TdGdH(static_cast<float>(f.energy.dG), static_cast<float>(f.energy.dH))
                           : TdGdH(kNoStructureDG, 0.0f);
    };
    return Tm_net(given(a), given(b), tm) ? TFoldOutcome::done : TFoldOutcome::no_value;
}

}  // namespace NearestNeighbour
