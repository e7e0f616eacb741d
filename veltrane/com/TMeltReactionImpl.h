#pragma once
// IMeltReaction (and IMeltReaction2, its salt-model extension): one melting-reaction context.
// Borrows the shared energy model and owns its conditions, the result of its last duplex
// computation and that computation's messages. The same object answers IMeltBatch (many duplexes
// per call) and IMeltConditions (conditions as a user writes them).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "dgdh/TdGdH.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TNemtor.h"
#include "thd_correct/ThDCorrections.h"
#include "veltrane/veltrane.h"

namespace NearestNeighbour {

class TMeltReactionImpl final : public IMeltReaction2, public IMeltBatch, public IMeltConditions {
  public:
    static constexpr std::uint32_t kMaxColumns = 1000;  // longest accepted alignment
    static constexpr int kMinStem = 3;                  // pairs that make a helix when realigning

    // A context over model (may be null: then nothing can be computed); count 1, default
    // conditions.
    explicit TMeltReactionImpl(const TNemtor* model);

    HRESULT QueryInterface(REFIID iid,
                           void** out) override;  // IUnknown, IMeltReaction(2), IMeltBatch or
                                                  // IMeltConditions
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

    int32_t read_concentration(int32_t quantity, const char* text, float* mol_per_l, char* message,
                               uint32_t size) override;  // IMeltConditions: text to mol/l, checked
    int32_t check_concentration(int32_t quantity, float mol_per_l, char* message,
                                uint32_t size) override;  // the limits of a concentration
    int32_t read_parameter_file(const char* path, char* message,
                                uint32_t size) override;  // exactly the named .prm file

    virtual ~TMeltReactionImpl();  // after the last method in the table

    // Read access for tests and the command-line client's diagnostics.
    const TdGdH& last_result() const { return result; }     // values of the last computation
    std::uint32_t column_count() const { return columns; }  // columns of the last computed duplex
    TDuplexSize duplex_size() const {
        return {columns, pairs, gc_pairs};
    }  // columns, pairs, G.C pairs
    const std::vector<TNemMessageInfo>& last_messages() const { return messages; }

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
    // Checks, compacts and scores the strands; fills result, messages and columns.
    void compute(const char* strand1, const char* strand2, std::uint32_t length);
    // compute() for strands of lengths length1 and length2 (unequal lengths are bad input),
    // with the closing message of a failure; false when memory ran out (no messages then).
    bool run(const char* strand1, std::uint32_t length1, const char* strand2,
             std::uint32_t length2);
    // Copy of result with the MChip correction applied.
    TdGdH corrected() const;

    ThDCorrections corrections;             // conditions and their corrections
    std::atomic<std::int32_t> refs{1};      // reference count
    const TNemtor* model;                   // shared energy model, not owned
    TdGdH result;                           // last computed duplex
    std::vector<TNemMessageInfo> messages;  // messages of the last computation
    std::uint32_t columns = 0;              // aligned columns of the last computed duplex
    std::uint32_t pairs = 0;                // base pairs of the last computed duplex
    std::uint32_t gc_pairs = 0;             // G.C pairs among them
};

}  // namespace NearestNeighbour
