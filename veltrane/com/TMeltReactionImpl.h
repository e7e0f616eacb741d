#pragma once
// IMeltReaction (and IMeltReaction2, its salt-model extension): one melting-reaction context.
// Borrows the shared energy model and owns its conditions, the result of its last duplex
// computation and that computation's messages. The same object answers IMeltBatch, IMeltBatch2
// and IMeltBatch3 (many duplexes per call, either strand form, the strand factor chosen per
// duplex, the reasons of refused ones), IMeltConditions (conditions as a user writes them),
// IMeltFold and IMeltFold2 (single strands folded, the folding model chosen), IMeltRules (the
// input rules) and IMeltDimer (how two strands of any lengths pair). The reaction's rules live in
// reaction/reaction.h; this object checks pointers, copies into the caller's buffers, turns
// exceptions into result codes and forwards.
#include <atomic>
#include <cstdint>
#include <vector>

#include "dgdh/TdGdH.h"
#include "nemtor/TNemMessageInfo.h"
#include "reaction/reaction.h"
#include "thd_correct/ThDCorrections.h"
#include "veltrane/veltrane.h"

namespace NearestNeighbour {

class TMeltReactionImpl final : public IMeltReaction2,
                                public IMeltBatch4,
                                public IMeltConditions,
                                public IMeltFold2,
                                public IMeltRules,
                                public IMeltDimer {
  public:
    // A context over model (may be null: then nothing can be computed); count 1, default
    // conditions. fitted_fold: the folding's fitted model (null: the folding uses model).
    explicit TMeltReactionImpl(const TNemtor* model, const TNemtor* fitted_fold = nullptr);

    HRESULT QueryInterface(REFIID iid,
                           void** out) override;  // IUnknown, IMeltReaction(2), IMeltBatch(2-4),
                                                  // IMeltConditions, IMeltFold(2), IMeltRules,
                                                  // IMeltDimer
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
    HRESULT compute_duplexes3(uint32_t count, uint32_t flags, const char* strands1,
                              const uint32_t* lengths1, const char* strands2,
                              const uint32_t* lengths2, TDuplexRecord* results,
                              TDuplexChoice* choices, INemMessagePacket** packets, char* reasons,
                              uint32_t reason_size) override;   // IMeltBatch3: with reasons
    uint32_t get_reason(char* buffer, uint32_t size) override;  // why the last duplex is not valid
    HRESULT compute_duplexes4(uint32_t count, uint32_t flags, const char* strands1,
                              const uint32_t* lengths1, const char* strands2,
                              const uint32_t* lengths2, TDuplexRecord* results,
                              TDuplexChoice* choices, float* dG_conditions,
                              INemMessagePacket** packets, char* reasons,
                              uint32_t reason_size) override;  // IMeltBatch4: with dG and reasons
    HRESULT keep_error_text(int32_t keep) override;            // 1 keep messages, 0 write them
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
    HRESULT set_fold_model(int32_t model) override;       // IMeltFold2: fitted or published rules
    HRESULT get_fold_model(int32_t* model) override;      // the folding model in force

    int32_t check_factor(int32_t factor, char* message,
                         uint32_t size) override;  // IMeltRules: 1, 2 or 4
    int32_t check_strand_concentrations(float top, float bottom, char* message,
                                        uint32_t size) override;  // top and bottom together
    int32_t check_lengths(uint32_t length1, uint32_t length2, char* message,
                          uint32_t size) override;  // equal strand lengths
    uint32_t max_fold_length() override;            // the folding's length limit

    HRESULT search_dimer(const char* strand1, uint32_t length1, const char* strand2,
                         uint32_t length2, int32_t mode, TDimerRecord* result, char* aligned1,
                         char* aligned2, uint32_t capacity,
                         INemMessagePacket** packet) override;  // IMeltDimer: one pair
    HRESULT search_dimers(uint32_t count, int32_t mode, const char* strands1,
                          const uint32_t* lengths1, const char* strands2, const uint32_t* lengths2,
                          TDimerRecord* results, char* aligned1, char* aligned2, uint32_t stride,
                          INemMessagePacket** packets, char* reasons,
                          uint32_t reason_size) override;  // many pairs, with reasons

    virtual ~TMeltReactionImpl();  // after the last method in the table

    // Read access for the tests and the realignment probe.
    const TReaction& reaction() const { return rules; }                  // the reaction itself
    const TdGdH& last_result() const { return rules.last_result(); }     // values of the last
    std::uint32_t column_count() const { return rules.column_count(); }  // its columns
    TDuplexSize duplex_size() const { return rules.duplex_size(); }      // columns, pairs, G.C
    const std::vector<TNemMessageInfo>& last_messages() const { return rules.last_messages(); }

  private:
    std::atomic<std::int32_t> refs{1};  // reference count
    TReaction rules;                    // the reaction: conditions, last result, messages
};

}  // namespace NearestNeighbour
