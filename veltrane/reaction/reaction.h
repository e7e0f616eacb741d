#pragma once
// The melting reaction: the conditions it holds, the duplex it computed last and that
// computation's messages, the strand factor chosen for it, the verdict on it and the reason, the
// melting temperatures (two-state, and net with both strands folded) and single strands folded.
// A plain class: the COM object of com/ adapts it to the interface and nothing else.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dgdh/TdGdH.h"
#include "dgdh/diagnostics.h"
#include "dimer/dimer.h"
#include "duplex/duplex.h"
#include "fold/fold.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TNemtor.h"
#include "thd_correct/ThDCorrections.h"
#include "veltrane/TDimerRecord.h"
#include "veltrane/TDuplexRecord.h"
#include "veltrane/TFoldRecord.h"
#include "veltrane/TReactionConditions.h"

namespace NearestNeighbour {

// How a batch reads its duplexes.
struct TBatchForm {
    bool partner = false;     // strand 2 is the partner strand written 5'->3'
    bool automatic = false;   // strand factor 1 when strand 1 is its own partner strand
    bool complement = false;  // no strand 2: the perfect complement of strand 1
};

// What the last result is under the current conditions.
enum class TVerdict {
    usable,          // a stable duplex with a melting temperature
    failed,          // zero, flagged as an error, or not finite
    not_exothermic,  // enthalpy (raw or corrected) not negative: no stable duplex
    never_melts,     // melting temperature at or below absolute zero: no stable duplex
    no_salt_value,   // the salt model in force gives no value for this duplex
};

// The folding models: the terms fitted to measured hairpins, or the published loop rules.
constexpr int kFoldFitted = 0;
constexpr int kFoldPublished = 1;

// How a folding or a net melting temperature ended.
enum class TFoldOutcome {
    done,        // a result
    bad_strand,  // a strand that cannot be folded (letters, length)
    not_last,    // strands or a length other than those of the last duplex
    no_value,    // no duplex, or no net melting temperature
};

// A strand folded, as the interface reports it: the record and the dot-bracket text.
struct TFolded {
    TFoldRecord record{};   // zero when the strand cannot be folded
    std::string structure;  // one character per letter; all dots when unfolded
    std::string reason;     // why a strand was refused, in words; else empty
};

class TReaction {
  public:
    // A reaction over model (may be null: then nothing can be computed); default conditions.
    // fitted_fold: the model with the folding's fitted terms, which the folding uses unless the
    // published rules are chosen (null: the folding uses model).
    explicit TReaction(const TNemtor* model, const TNemtor* fitted_fold = nullptr);

    const TNemtor* energy_model() const { return model; }  // shared, not owned; may be null

    // --- conditions
    // Accepts checked conditions (true), else a message and unchanged.
    bool set_conditions(const TReactionConditions& conditions);
    // Reads the conditions from a ".prm" file; false (with a message for a broken one) and
    // unchanged when it cannot be read.
    bool reset_all(const char* prm_path);
    TReactionConditions conditions() const { return corrections.get_conditions(); }  // a copy
    void setMChip_corrections(std::uint8_t type);                    // built-in coefficients
    void setMChip_user_corrections(const float* g, const float* h);  // user coefficients
    std::uint8_t getMChip_corrections(float* g, float* h) const;     // returns the type
    bool set_salt_model(int model);                                  // false for an unknown one
    int salt_model() const { return corrections.salt_model(); }      // the model in force
    // Reads exactly the named .prm file (a TConcentrationVerdict; said tells why).
    int read_conditions_file(const std::string& path, std::string& said);

    // --- messages
    // Starts a call that may report: forgets the kept text of the previous one.
    void begin_report();
    // Messages kept for kept_text (true) or written on standard error (false).
    void keep_messages(bool keep);
    std::string kept_text() const { return kept.str(); }  // the kept text of the last call
    // Adds a line of text to the kept messages when they are kept (nothing is written else).
    void keep_line(const std::string& text);

    // --- duplexes
    // Computes one aligned duplex of length columns (no model: false, nothing computed); false
    // also when memory ran out in the middle. The strand factor is the conditions'.
    bool compute(const char* strand1, const char* strand2, std::uint32_t length);
    // Computes count duplexes laid end to end in strands1 and strands2 (lengths in lengths1 and
    // lengths2) read in the given form, one record each into results (and choices when not
    // null); after each one, each(k) is called while it is the last result. Raises
    // std::bad_alloc when memory runs out (the records before are filled).
    void compute_batch(std::uint32_t count, TBatchForm form, const char* strands1,
                       const std::uint32_t* lengths1, const char* strands2,
                       const std::uint32_t* lengths2, TDuplexRecord* results,
                       TDuplexChoice* choices, const std::function<void(std::uint32_t)>& each);
    void reset();  // result zero, messages cleared, the conditions' strand factor

    // --- dimers
    // The most stable pairing of strand1 (length1 letters) and strand2 (length2 letters, 5'->3';
    // null or length2 0: strand 1 itself) in mode, made the last result (strand factor 1 for a
    // strand with itself, else the conditions'), with the closing message of a result that is
    // not valid; its record into result and the pairing into found. No model: false, nothing
    // searched. Raises std::bad_alloc when memory runs out.
    bool search_dimer(const char* strand1, std::uint32_t length1, const char* strand2,
                      std::uint32_t length2, TDimerMode mode, TDimerRecord& result, TDimer& found);

    // --- the last result
    TVerdict verdict() const;  // what the last result is
    // Why the last result is not valid, in words (its closing message's reason); else empty.
    std::string reason() const;
    std::string verdict_reason(TVerdict v) const;  // why a verdict other than usable or failed
    bool valid() const { return verdict() == TVerdict::usable; }  // a stable duplex with a Tm
    bool dGdH(float* dGdH) const;            // raw (dG, dH) when valid, else (0, 0)
    bool corrected_dGdH(float* dGdH) const;  // MChip-corrected (dG, dH) when valid, else (0, 0)
    float Tm(float* entropy) const;  // melting temperature, C; kAbsoluteZeroC and 0 when invalid
    // Free energy at 37 C under the conditions (kcal/mol): corrected dH - 310.15 K * the dS of
    // Tm; NaN when invalid.
    float dG_conditions() const;
    // Net dG (kcal/mol) at temperature C with strand structures A and B; false without a value.
    // A call that may report (its messages replace the kept ones).
    bool dGm_net(const TdGdH& A, const TdGdH& B, float temperature, float& out);
    // Net melting temperature (C) with strand structures A and B; out is written when a value
    // was computed; true when it lies within 0..100 C. A call that may report.
    bool Tm_net(const TdGdH& A, const TdGdH& B, float& out);

    // --- folding
    // Chooses the folding model (kFoldFitted, kFoldPublished); false, unchanged, for another
    // value or for kFoldFitted without a fitted set.
    bool set_fold_model(int choice);
    int fold_model() const { return folding_model() == model ? kFoldPublished : kFoldFitted; }
    // Folds one strand at the conditions' sodium; an empty or too long one is refused before
    // it is read (out empty).
    TFoldOutcome fold(const char* strand, std::uint32_t length, TFolded& out) const;
    // Net melting temperature of the last duplex with both its strands folded on their own
    // (strand 1, and the partner read from the aligned strand 2); the folds in fold1, fold2.
    // Strands or a length other than those of the last duplex (case aside): not_last.
    TFoldOutcome Tm_net_folded(const char* strand1, const char* strand2, std::uint32_t length,
                               float& tm, TFolded& fold1, TFolded& fold2);

    // --- read access for the interface, the tests and the realignment probe
    const TDuplexResult& last_duplex() const { return last; }    // the last computation
    const TdGdH& last_result() const { return last.value; }      // its values
    std::uint32_t column_count() const { return last.columns; }  // its columns
    TDuplexSize duplex_size() const {
        return {last.span, last.pairs, last.gc_pairs};
    }  // paired span (the salt term's N), pairs, G.C pairs
    const std::vector<TNemMessageInfo>& last_messages() const { return last.messages; }

  private:
    // True when the strands (length letters) are those of the last duplex, case aside.
    bool is_last_duplex(const char* strand1, const char* strand2, std::uint32_t length) const;
    // The duplex of strands of lengths length1 and length2 into last (unequal lengths and a
    // refused strand form are bad input), with the closing message of a failure; false when
    // memory ran out (no messages then).
    // partner_given: strand 2 as given in the partner form (strand2 is then its aligned form).
    bool run(const char* strand1, std::uint32_t length1, const char* strand2, std::uint32_t length2,
             bool refused = false, const char* partner_given = nullptr);
    // One batch record from last and the derived values.
    void fill_record(TDuplexRecord& r, const char* strand1, std::uint32_t length1,
                     const char* strand2, std::uint32_t length2) const;
    // The conditions of the last result: the reaction's, with the factor chosen for it.
    ThDCorrections in_force() const {
        return result_factor == 0 ? corrections : corrections.with_factor(result_factor);
    }
    // Copy of the last result with the MChip correction applied.
    TdGdH corrected() const;
    // A message box of a failure: kept when asked to, else written on standard error.
    void report(const std::string& text, const char* caption);
    // Diagnostic lines of a failed scoring: kept when asked to, else written on standard error.
    void show_diagnostics(TDiagnosticHold& hold);

    // The model the folding uses now.
    const TNemtor* folding_model() const {
        return fold_choice == kFoldFitted && fitted_fold != nullptr ? fitted_fold : model;
    }

    ThDCorrections corrections;              // conditions and their corrections
    const TNemtor* model;                    // shared energy model, not owned
    const TNemtor* fitted_fold;              // the folding's fitted model, not owned; may be null
    int fold_choice = kFoldFitted;           // the folding model chosen
    TDuplexResult last;                      // last computed duplex and its messages
    std::uint8_t result_factor = 0;          // strand factor chosen for last; 0: the conditions'
    std::string partner_buffer;              // strand 2 of a partner-form duplex, aligned
    std::string last_strand1, last_strand2;  // the strands of the last duplex (2 aligned)
    std::unique_ptr<TDimerSearch> dimers;    // the dimer search's workspace, made when first used
    bool keep_errors = false;                // messages kept for kept_text
    std::ostringstream kept;                 // the kept messages of the current call
};

}  // namespace NearestNeighbour
