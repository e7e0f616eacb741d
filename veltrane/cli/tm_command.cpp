#include "cli/tm_command.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch_input.h"
#include "cli/duplex_io.h"
#include "cli/fold_command.h"
#include "cli/program_output.h"
#include "cli/report_forms.h"
#include "cli/strand_arguments.h"

namespace veltrane_cli {

using veltrane::client::TComPtr;
using veltrane::client::TLibrary;

namespace {

// The reaction's IMeltBatch4, which reads both strand forms, chooses the strand factor, says why
// a duplex is not valid and gives the free energy at the conditions; null (with a message) when
// the library is older than this program.
TComPtr<IMeltBatch4> batch_interface(IMeltReaction* reaction) {
    TComPtr<IMeltBatch4> batch;
    if (reaction->QueryInterface(IID_IMeltBatch4, batch.put_void()) != S_OK)
        fail("this library does not offer IMeltBatch4; it is older than this program");
    return batch;
}

// How strand 2 is given, and whether the library chooses the factor (unless --factor fixed it).
uint32_t duplex_flags(const TTmOptions& o) {
    return (o.partner ? VELTRANE_DUPLEX_PARTNER : VELTRANE_DUPLEX_ALIGNED) |
           (factor_given(o) ? 0u : VELTRANE_DUPLEX_AUTO_FACTOR);
}

// The values of a batch record as the reports show them, with its free energy at the
// conditions.
TDuplexValues values_at_conditions(const TDuplexRecord& r, float dG_conditions) {
    TDuplexValues v = values_of(r);
    v.dG = dG_conditions;
    return v;
}

// The reason the library gave for refusing a duplex, with the option that mends a partner strand
// given in the aligned form.
std::string refusal_reason(std::string reason, const TTmOptions& o) {
    const std::string hint = VELTRANE_PARTNER_HINT;
    if (!o.partner && reason.size() >= hint.size() &&
        reason.compare(reason.size() - hint.size(), hint.size(), hint) == 0)
        reason += ": give it with --partner";
    return reason;
}

// Folds both strands of the duplex the reaction computed last (strand 2 aligned) and fills the
// net fields of v; the library's result.
HRESULT add_net(IMeltFold* fold, const std::string& strand1, const std::string& aligned2,
                TDuplexValues& v) {
    const auto n = static_cast<uint32_t>(strand1.size());
    std::string st1(n + 1, '\0'), st2(n + 1, '\0');
    TFoldRecord f1{}, f2{};
    float tm = 0;
    const HRESULT hr =
        fold->getTm_net_folded(strand1.data(), aligned2.data(), n, &tm, &f1, &f2, &st1[0], &st2[0]);
    v.net = true;
    v.Tm_net = hr == S_OK ? tm : NAN;
    v.fold1 = fold_values(f1, st1.c_str());
    v.fold2 = fold_values(f2, st2.c_str());
    return hr;
}

// A partner strand of another length than strand 1: the most stable pairing of the two is
// searched over every register (IMeltDimer) and reported as the duplex, in the aligned form.
int print_register_searched(IMeltReaction* reaction, IMeltBatch3* batch, const TTmOptions& o) {
    TComPtr<IMeltDimer> dimer;
    if (reaction->QueryInterface(IID_IMeltDimer, dimer.put_void()) != S_OK)
        return fail(
            "the two strands differ in length and this library does not search their "
            "register (no IMeltDimer)");
    const std::string& s1 = o.strands[0];
    const std::string& s2 = o.strands[1];
    const std::size_t capacity = s1.size() + s2.size() + 1;
    std::string a1(capacity, '\0'), a2(capacity, '\0');
    TDimerRecord record;
    TComPtr<INemMessagePacket> packet;
    if (dimer->search_dimer(s1.data(), static_cast<uint32_t>(s1.size()), s2.data(),
                            static_cast<uint32_t>(s2.size()), VELTRANE_DIMER_ANY, &record, &a1[0],
                            &a2[0], static_cast<uint32_t>(capacity), packet.put()) != S_OK)
        return fail("the library could not search the register of the two strands");
    TSingleResult r;
    r.strand1 = a1.c_str();
    r.strand2 = a2.c_str();
    r.columns = record.duplex.columns;
    TReactionConditions c;
    reaction->get_conditions(&c);
    r.factor = c.OligCFactor;
    r.register_searched = true;
    r.values = values_of(record.duplex);
    r.messages = message_texts(packet.get());
    if (!write_out(single_report(r, format_of(o.format)))) return 1;
    if (!r.values.valid) {
        const std::string why = refusal_reason(last_reason(batch), o);
        return fail(why.empty() ? "no stable duplex" : why);
    }
    return 0;
}

int print_single(IMeltReaction* reaction, const TTmOptions& o) {
    TComPtr<IMeltBatch4> batch = batch_interface(reaction);
    if (!batch) return 1;
    TComPtr<IMeltRules> rules = rules_interface(reaction);
    if (!rules) return 1;
    TSingleResult r;
    r.strand1 = o.strands[0];
    std::string strand2;  // as given
    if (o.strands.size() == 1) {
        if (o.partner) return fail("--partner needs the partner strand as STRAND2");
        strand2 = r.strand1;  // one primer: its perfect complement is the partner
    } else {
        strand2 = o.strands[1];
    }
    if (o.partner && o.strands.size() == 2 && !o.net && r.strand1.size() != strand2.size())
        return print_register_searched(reaction, batch.get(), o);
    if (r.strand1.size() != strand2.size() && letter_count(r.strand1) == letter_count(strand2)) {
        // As many letters, not as many bytes: a letter outside ASCII, which is no base.
        const std::string& odd = letter_count(r.strand1) != r.strand1.size() ? r.strand1 : strand2;
        std::size_t at = 0;
        while (static_cast<unsigned char>(odd[at]) < 0x80) ++at;
        std::size_t end = at + 1;
        while (end < odd.size() && (static_cast<unsigned char>(odd[end]) & 0xC0) == 0x80) ++end;
        return fail(std::string(&odd == &r.strand1 ? "strand 1" : "strand 2") + ": '" +
                    odd.substr(at, end - at) + "' at column " + std::to_string(at + 1) +
                    " is not one of A, C, G, T, I or '-'");
    }
    if (r.strand1.size() != strand2.size())
        return fail("the two strands differ in length (" + std::to_string(letter_count(r.strand1)) +
                    " and " + std::to_string(letter_count(strand2)) + " letters)");
    char unequal[256] = "";
    if (rules->check_lengths(static_cast<uint32_t>(r.strand1.size()),
                             static_cast<uint32_t>(strand2.size()), unequal,
                             sizeof unequal) == VELTRANE_CONDITIONS_REFUSED)
        return fail(unequal);
    const auto n = static_cast<uint32_t>(strand2.size());
    r.strand2 = strand2;
    if (o.partner && o.strands.size() == 2 &&
        batch->aligned_strand(strand2.data(), n, &r.strand2[0]) != S_OK)
        return fail("the partner strand holds a gap; give the aligned strand 2 without --partner");

    TDuplexRecord record;
    TDuplexChoice choice;
    TComPtr<INemMessagePacket> packet;
    std::vector<char> reason(4096, '\0');
    float dG = NAN;
    // One strand alone: the library pairs it with its perfect complement (and refuses inosine).
    const uint32_t flags =
        duplex_flags(o) | (o.strands.size() == 1 ? VELTRANE_DUPLEX_COMPLEMENT : 0);
    const HRESULT hr = batch->compute_duplexes4(1, flags, r.strand1.data(), &n, strand2.data(), &n,
                                                &record, &choice, &dG, packet.put(), reason.data(),
                                                static_cast<uint32_t>(reason.size()));
    if (hr != S_OK) return fail("the library could not compute the duplex");
    r.columns = record.columns;
    r.factor = choice.factor;
    r.self_complementary = !factor_given(o) && choice.self_complementary;
    r.values = values_at_conditions(record, dG);
    r.messages = message_texts(packet.get());
    if (!r.values.valid) r.values.reason = refusal_reason(reason.data(), o);
    const std::string conditions = conditions_words(reaction, o, false);
    r.values.conditions = conditions;
    HRESULT net = S_OK;
    if (o.net) {
        TComPtr<IMeltFold> fold = fold_interface(reaction);
        if (!fold) return 1;
        net = add_net(fold.get(), r.strand1, r.strand2, r.values);
    }
    if (!write_out(single_report(r, format_of(o.format)))) return 1;
    // Input the library refused: say why on standard error too, in the library's words.
    if (choice.refused && !r.values.reason.empty()) fail(r.values.reason);
    if (!r.values.valid) return 1;
    // The duplex itself is valid (status 0); only its net value is missing, which the report
    // shows as NA.
    if (net == E_INVALIDARG)
        std::fputs(
            "veltrane: warning: no net melting temperature: a strand holds letters other "
            "than a c g t\n",
            stderr);
    else if (net != S_OK)
        std::fputs("veltrane: warning: no net melting temperature between 0 and 100 C\n", stderr);
    return 0;
}

int run_batch(IMeltReaction* reaction, const TTmOptions& o) {
    TBatchInput input;
    if (const int status = open_batch(o.batch, input)) return status;
    const int fd = input.fd;

    TBatchWriter out(stdout, format_of(o.format) == TFormat::json ? TFormat::json : TFormat::tsv,
                     o.net ? TBatchWriter::TRows::net : TBatchWriter::TRows::duplex);
    // Results go out whenever the input pauses, so a reader at the other end of a pipe
    // sees each one without waiting for the input to end.
    TLineReader in(fd, [&out] { out.flush(); });
    TComPtr<IMeltBatch4> batch = batch_interface(reaction);
    if (!batch) return 1;
    TComPtr<IMeltRules> rules = rules_interface(reaction);
    if (!rules) return 1;
    out.set_conditions(conditions_words(reaction, o, false));
    TComPtr<IMeltFold> fold;
    if (o.net && !(fold = fold_interface(reaction))) return 1;
    const uint32_t flags = duplex_flags(o);
    out.header();
    std::string error;
    char reason[4096];
    std::size_t line_no = 0;
    std::string_view line;
    while (out.error() == 0 && next_record(in, line, line_no)) {
        std::string_view id, s1, s2;
        const bool split = split_batch_line(line, id, s1, s2, error);
        const auto n1 = static_cast<uint32_t>(s1.size()), n2 = static_cast<uint32_t>(s2.size());
        if (split && rules->check_lengths(n1, n2, nullptr, 0) == VELTRANE_CONDITIONS_REFUSED)
            error = "the two strands differ in length";
        if (!split || !error.empty()) {
            std::fprintf(stderr, "veltrane: line %zu: %s\n", line_no, error.c_str());
            out.malformed_row(id, error);
            error.clear();
            continue;
        }
        // A line id<TAB>strand: the strand's perfect complement is the partner.
        const bool alone = s2.data() == s1.data();
        const uint32_t line_flags =
            alone ? (flags & ~VELTRANE_DUPLEX_PARTNER) | VELTRANE_DUPLEX_COMPLEMENT : flags;
        TDuplexRecord record;
        float dG = NAN;
        if (batch->compute_duplexes4(1, line_flags, s1.data(), &n1, s2.data(), &n2, &record,
                                     nullptr, &dG, nullptr, reason, sizeof reason) != S_OK) {
            out.flush();
            return fail("the library could not compute the duplex of line " +
                        std::to_string(line_no));
        }
        TDuplexValues values = values_at_conditions(record, dG);
        values.conditions = out.conditions();
        if (!values.valid) values.reason = refusal_reason(reason, o);
        if (fold) {
            std::string aligned(s2);
            if (alone || !o.partner || batch->aligned_strand(s2.data(), n2, &aligned[0]) == S_OK)
                add_net(fold.get(), std::string(s1), aligned, values);
            else
                values.net = true, values.Tm_net = NAN;  // a gapped partner: no duplex
        }
        out.row(id, values);
    }
    return finish_batch(out, in, o.batch);
}

}  // namespace

int run_tm(TTmOptions& o) {
    if (o.strands.size() > 2) {
        fail("tm takes at most two strands; extra argument " + o.strands[2]);
        return static_cast<int>(CLI::ExitCodes::ExtrasError);
    }
    if (o.batch.empty() && o.strands.size() != 1 && o.strands.size() != 2)
        return fail("tm needs STRAND1 [STRAND2], or --batch FILE (see veltrane tm --help)");
    if (!o.batch.empty() && !o.strands.empty())
        return fail("give either STRAND1 [STRAND2] or --batch FILE, not both");
    if (given(o, &TReactionConditions::Olig) && given(o, &TReactionConditions::OligTop) &&
        given(o, &TReactionConditions::OligBot))
        return fail(
            "--oligo has no effect with --top and --bot: the two strand concentrations "
            "replace the total; give one or the other");
    TLibrary lib;
    TComPtr<IMeltReaction> reaction;
    if (const int rc = open_reaction(o, lib, reaction)) return rc;
    return o.batch.empty() ? print_single(reaction.get(), o) : run_batch(reaction.get(), o);
}

}  // namespace veltrane_cli
