/*
 * Runs `veltrane fold`: it checks the strand arguments, opens the reaction at the given conditions
 * and gets IMeltFold, plus IMeltFold2 when a model is asked for. It then folds either one strand
 * into a report, or every line of a batch into rows. fold_one is the single call into the library
 * on both paths, and fold_values turns its record and dot-bracket text into reported values. The
 * conditions text is built once and attached to every result. Options that folding does not use
 * only draw warnings.
 */
#include "cli/fold_command.h"

#include <cstdio>

#include "cli/batch_input.h"
#include "cli/program_output.h"

namespace veltrane_cli {

using veltrane::client::TComPtr;
using veltrane::client::TLibrary;

namespace {

// Folds one strand; false when the library could not (a message then).
bool fold_one(IMeltFold* fold, std::string_view strand, TFoldValues& v, HRESULT& hr) {
    const auto n = static_cast<uint32_t>(strand.size());
    // One byte per letter for the dot-bracket text, plus its terminating zero; the library writes
    // into this buffer.
    std::string structure(n + 1, '\0');
    TFoldRecord record{};
    hr = fold->fold(strand.data(), n, &record, &structure[0]);
    // The values are taken even when the call failed, so v always holds whatever the record holds.
    v = fold_values(record, structure.c_str());
    // E_INVALIDARG counts as handled, so a refused strand still yields values whose validity comes
    // from the record. Any other HRESULT ends the run.
    return hr == S_OK || hr == E_INVALIDARG;
}

int run_fold_batch(IMeltFold* fold, const TFoldOptions& f, const std::string& conditions) {
    TBatchInput input;
    if (const int status = open_batch(f.batch, input)) return status;
    const int fd = input.fd;
    // A batch has no text form; --format text is turned into tsv rows.
    TBatchWriter out(stdout, format_of(f.format) == TFormat::json ? TFormat::json : TFormat::tsv,
                     TBatchWriter::TRows::fold);
    out.set_conditions(conditions);
    // The callback flushes rows already written whenever the reader is about to block on input
    // that has not arrived.
    TLineReader in(fd, [&out] { out.flush(); });
    out.header();
    std::string error;
    std::size_t line_no = 0;
    std::string_view line;
    // The loop stops on an output write error as well as at the end of the input.
    while (out.error() == 0 && next_record(in, line, line_no)) {
        std::string_view id, strand;
        // A malformed line gets a message on standard error and a row with the reason, and the
        // batch goes on.
        if (!split_fold_line(line, id, strand, error)) {
            std::fprintf(stderr, "veltrane: line %zu: %s\n", line_no, error.c_str());
            out.malformed_row(id, error);
            continue;
        }
        TFoldValues v;
        HRESULT hr;
        if (!fold_one(fold, strand, v, hr)) {
            // Flushing first puts the rows of earlier lines on standard output before the run
            // stops.
            out.flush();
            return fail("the library could not fold the strand of line " + std::to_string(line_no));
        }
        v.conditions = conditions;
        out.fold_row(id, v);
    }
    return finish_batch(out, in, f.batch);
}

// Warns about the options a folding does not use (it depends on the salt alone).
void warn_unused_fold_options(const TTmOptions& o) {
    const auto unused = [](const std::string& name) {
        std::fprintf(stderr,
                     "veltrane: warning: %s has no effect on fold: a folding depends on the salt "
                     "alone\n",
                     name.c_str());
    };
    // Each of the three listed TReactionConditions fields is checked with given; when it is set,
    // the warning uses that option's own name.
    for (const auto field :
         {&TReactionConditions::Olig, &TReactionConditions::OligTop, &TReactionConditions::OligBot})
        if (given(o, field)) unused(option_of(o, field)->option->get_name());
    if (factor_given(o)) unused("--factor");
    if (o.mchip != 0) unused("--mchip");
    if (o.salt_model_option->count() > 0) unused("--salt-model");
}

}  // namespace

TFoldValues fold_values(const TFoldRecord& r, const char* structure) {
    TFoldValues v;
    v.valid = r.valid;
    v.structure = structure;
    v.dG = r.dG;
    v.dH = r.dH;
    v.dS = r.dS;
    v.Tm = r.Tm;
    return v;
}

// fail's status is discarded here, so fold stays null on failure and callers must test it, as
// run_fold does.
TComPtr<IMeltFold> fold_interface(IMeltReaction* reaction) {
    TComPtr<IMeltFold> fold;
    if (reaction->QueryInterface(IID_IMeltFold, fold.put_void()) != S_OK)
        fail("this library does not offer IMeltFold; it is older than this program");
    return fold;
}

int run_fold(TTmOptions& o, const TFoldOptions& f) {
    // An extra argument returns CLI's ExtrasError status rather than 1, the same status main uses
    // for an unknown option.
    if (f.strands.size() > 1) {
        fail("fold takes one strand; extra argument " + f.strands[1]);
        return static_cast<int>(CLI::ExitCodes::ExtrasError);
    }
    if (f.batch.empty() && f.strands.size() != 1)
        return fail("fold needs one STRAND, or --batch FILE (see veltrane fold --help)");
    if (!f.batch.empty() && !f.strands.empty())
        return fail("give either STRAND or --batch FILE, not both");
    warn_unused_fold_options(o);
    TLibrary lib;
    TComPtr<IMeltReaction> reaction;
    if (const int rc = open_reaction(o, lib, reaction)) return rc;
    TComPtr<IMeltFold> fold = fold_interface(reaction.get());
    if (!fold) return 1;
    // The model is set only when one was given. "published" selects the published terms and any
    // other value the fitted ones. The choice is made before any folding.
    if (!f.model.empty()) {
        TComPtr<IMeltFold2> choice;
        if (fold->QueryInterface(IID_IMeltFold2, choice.put_void()) != S_OK)
            return fail(
                "this library has no choice of folding model (no IMeltFold2); it is older than "
                "this program");
        const HRESULT hr = choice->set_fold_model(f.model == "published" ? VELTRANE_FOLD_PUBLISHED
                                                                         : VELTRANE_FOLD_FITTED);
        if (hr != S_OK)
            return fail(
                "the library's data folder holds no fitted folding terms (fold_fitted.tsv); "
                "use --model published");
    }
    const std::string conditions = conditions_words(reaction.get(), o, true);
    if (!f.batch.empty()) return run_fold_batch(fold.get(), f, conditions);
    // The rules are fetched only for the single-strand path, where max_fold_length fills the
    // message for an invalid strand.
    TComPtr<IMeltRules> rules = rules_interface(reaction.get());
    if (!rules) return 1;
    TFoldValues v;
    HRESULT hr;
    if (!fold_one(fold.get(), f.strands[0], v, hr))
        return fail("the library could not fold the strand");
    v.conditions = conditions;
    // The report is written before validity is checked, so an invalid strand still gets its report
    // on standard output, then a message and status 1.
    if (!write_out(fold_report(f.strands[0], v, format_of(f.format)))) return 1;
    if (!v.valid) {
        // The library's words name the letter and column it refuses, or the length.
        const std::string said = kept_text(reaction.get());
        return fail("the strand cannot be folded: " +
                    (said.empty() ? "letters a c g t only, 1 to " +
                                        std::to_string(rules->max_fold_length()) + " of them"
                                  : said));
    }
    return 0;
}

}  // namespace veltrane_cli
