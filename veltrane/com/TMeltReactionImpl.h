#pragma once
// IMeltReaction (and IMeltReaction2, its salt-model extension): one melting-reaction context.
// Borrows the shared energy model and owns its conditions, the result of its last duplex
// computation and that computation's messages. The same object answers IMeltBatch and IMeltBatch2
// (many duplexes per call, either strand form, the strand factor chosen per duplex),
// IMeltConditions (conditions as a user writes them) and IMeltFold (single strands folded). The
// duplex itself is computed by duplex/duplex.h, a fold by fold/fold.h.
#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "dgdh/TdGdH.h"
#include "dgdh/diagnostics.h"
#include "duplex/duplex.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TNemtor.h"
#include "thd_correct/ThDCorrections.h"
#include "veltrane/veltrane.h"

namespace NearestNeighbour {

class TMeltReactionImpl final : public IMeltReaction2,
                                public IMeltBatch2,
                                public IMeltConditions,
                                public IMeltFold {
  public:
    // A context over model (may be null: then nothing can be computed); count 1, default
    // conditions.
    explicit TMeltReactionImpl(const TNemtor* model);

    HRESULT QueryInterface(REFIID iid,
                           void** out) override;  // IUnknown, IMeltReaction(2), IMeltBatch(2),
                                                  // IMeltConditions, IMeltFold
    uint32_t AddRef() override;                   // new count
    uint32_t Release() override;                  // new count; deletes itself at 0

    int32_t set_conditions(
        const TReactionConditions* conditions) override;  // 1 when accepted, else unchanged
    int32_t reset_all(
        const char* prm_path) override;  // 1 when the file was read and accepted, else unchanged
    TReactionConditions* get_conditions(
        TReactionConditions* result) override;         // zero-fills, fills, returns
    void setMChip_corrections(uint8_t type) override;  // built-in coefficients
    void setMChip_user_corrections(const float* g, const float* h) override;  // user coefficients
    uint8_t getMChip_corrections(float* g, float* h) override;                // returns the type
    int32_t compute_duplex(
        const char* strand1, const char* strand2, uint32_t length, int32_t reserved1,
        int32_t reserved2,
        INemMessagePacket** packet) override;          // 1 when a valid result was computed
    void reset() override;                             // result zero, messages cleared
    int32_t is_valid() override;                       // result valid, see valid()
    int32_t get_dGdH(float* dGdH) override;            // raw (dG, dH) or (0, 0)
    int32_t get_corrected_dGdH(float* dGdH) override;  // MChip-corrected (dG, dH) or (0, 0)
    float getTm(float* entropy) override;  // Tm in C; -273.15 and entropy 0 when invalid
    HRESULT get_dGm_net(const float* strand1, const float* strand2, float temperature,
                        float* result) override;  // net dG at temperature
    HRESULT getTm_net(const float* strand1, const float* strand2,
                      float* result) override;  // net Tm
    HRESULT set_salt_model(
        int32_t model) override;  // 0 default, 1 Owczarzy 2008; E_INVALIDARG otherwise
    HRESULT get_salt_model(int32_t* model) override;  // the model in force; E_POINTER for null

    HRESULT compute_duplexes(
        uint32_t count, const char* strands1, const uint32_t* lengths1, const char* strands2,
        const uint32_t* lengths2, TDuplexRecord* results,
        INemMessagePacket** packets) override;  // IMeltBatch: one record per duplex
    HRESULT compute_duplexes2(uint32_t count, uint32_t flags, const char* strands1,
                              const uint32_t* lengths1, const char* strands2,
                              const uint32_t* lengths2, TDuplexRecord* results,
                              TDuplexChoice* choices,
                              INemMessagePacket** packets) override;  // IMeltBatch2: with flags
    HRESULT aligned_strand(const char* partner, uint32_t length,
                           char* aligned) override;  // partner 5'->3' to the aligned form
    HRESULT keep_error_text(int32_t keep) override;  // 1 keep messages, 0 write them
    uint32_t get_error_text(char* buffer,
                            uint32_t size) override;  // kept text of the last call that had one

    int32_t read_concentration(int32_t quantity, const char* text, float* mol_per_l, char* message,
                               uint32_t size) override;  // IMeltConditions: text to mol/l, checked
    int32_t check_concentration(int32_t quantity, float mol_per_l, char* message,
                                uint32_t size) override;  // the limits of a concentration
    int32_t read_parameter_file(const char* path, char* message,
                                uint32_t size) override;  // exactly the named .prm file

    HRESULT fold(const char* strand, uint32_t length, TFoldRecord* result,
                 char* structure) override;  // IMeltFold: one strand at the conditions
    HRESULT getTm_net_folded(const char* strand1, const char* strand2, uint32_t length,
                             float* result, TFoldRecord* fold1, TFoldRecord* fold2,
                             char* structure1,
                             char* structure2) override;  // net Tm with both strands folded

    virtual ~TMeltReactionImpl();  // after the last method in the table

    // Read access for the tests and the realignment probe.
    const TdGdH& last_result() const { return last.value; }  // values of the last computation
    std::uint32_t column_count() const {
        return last.columns;
    }  // columns of the last computed duplex
    TDuplexSize duplex_size() const {
        return {last.span, last.pairs, last.gc_pairs};
    }  // paired span, pairs, G.C pairs
    const std::vector<TNemMessageInfo>& last_messages() const { return last.messages; }

  private:
    // What the last result is under the current conditions.
    enum class TVerdict {
        usable,          // a stable duplex with a melting temperature
        failed,          // zero, flagged as an error, or not finite
        not_exothermic,  // enthalpy (raw or corrected) not negative: no stable duplex
        never_melts,     // melting temperature at or below absolute zero: no stable duplex
        no_salt_value,   // the salt model in force gives no value for this duplex
    };
    TVerdict verdict() const;
    // The reason a verdict other than usable or failed is given, in words.
    std::string verdict_reason(TVerdict v) const;
    // Result non-zero, without error, finite, exothermic, and its melting temperature under the
    // current conditions above absolute zero.
    bool valid() const { return verdict() == TVerdict::usable; }
    // The duplex of strands of lengths length1 and length2 into last (unequal lengths and a
    // refused strand form are bad input), with the closing message of a failure; false when
    // memory ran out (no messages then).
    // partner_given: strand 2 as given in the partner form (strand2 is then its aligned form).
    bool run(const char* strand1, std::uint32_t length1, const char* strand2, std::uint32_t length2,
             bool refused = false, const char* partner_given = nullptr);
    // One batch record from last and the derived values.
    void fill_record(TDuplexRecord& r, const char* strand1, std::uint32_t length1,
                     const char* strand2, std::uint32_t length2);
    // The conditions of the last result: the reaction's, with the factor chosen for it.
    ThDCorrections in_force() const {
        return result_factor == 0 ? corrections : corrections.with_factor(result_factor);
    }
    // Copy of the last result with the MChip correction applied.
    TdGdH corrected() const;
    // Starts a call that may report: forgets the kept text of the previous one.
    void begin_report();
    // A message box of a failure: kept when asked to, else written on standard error.
    void report(const std::string& text, const char* caption);
    // Diagnostic lines of a failed scoring: kept when asked to, else written on standard error.
    void show_diagnostics(TDiagnosticHold& hold);

    ThDCorrections corrections;         // conditions and their corrections
    std::atomic<std::int32_t> refs{1};  // reference count
    const TNemtor* model;               // shared energy model, not owned
    TDuplexResult last;                 // last computed duplex and its messages
    std::uint8_t result_factor = 0;     // strand factor chosen for last; 0: the conditions'
    std::string partner_buffer;         // strand 2 of a partner-form duplex, aligned
    bool keep_errors = false;           // messages kept for get_error_text
    std::ostringstream kept;            // the kept messages of the current call
};

}  // namespace NearestNeighbour
