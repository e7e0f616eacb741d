#pragma once
// The report forms of the veltrane program: the text form of one duplex (label, value, unit per
// line), the tab-separated table and JSON, for one duplex and for the rows of a batch.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane_cli {

// What the library answered for one strand folded on its own (IMeltFold).
struct TFoldValues {
    int valid = 0;                // 1 when folded, whether or not it forms a structure
    std::string structure;        // dot-bracket
    double dG = 0, dH = 0;        // kcal/mol (0 when it does not fold)
    double dS = 0;                // kcal/(mol K)
    double Tm = 0;                // degrees C; NaN when it does not fold
    std::string_view conditions;  // the conditions of the folding, in words (see below)
};

// What the library answered for one duplex.
struct TDuplexValues {
    int valid = 0;
    float dG = NAN;               // kcal/mol at 37 C under the reaction's conditions
    float dGdH[2] = {0, 0};       // kcal/mol, the model's values at 1 mol/l Na+
    float corrected[2] = {0, 0};  // kcal/mol, MChip-corrected
    float dS = 0;                 // kcal/(mol K)
    float Tm = 0;                 // degrees C
    std::int32_t messages = 0;    // number of messages
    bool net = false;             // the net melting temperature was asked for
    float Tm_net = 0;             // degrees C; NaN when there is none
    TFoldValues fold1, fold2;     // strand 1 and the partner strand folded on their own
    std::string reason;           // why a result is not valid, in the library's words
    std::string_view conditions;  // the reaction's conditions, in words (see below)
};

// The conditions a result was computed at, in words: "50 mM Na+, 1.5 mM Mg2+, 250 nM strands,
// salt model default" (strands and salt model left out with_strands false, for a folding).
std::string conditions_text(float na, float mg, float dntp, float oligo, float top, float bot,
                            const char* salt_model, int mchip, bool with_strands = true);

// Report forms: text (label, value, unit per line), a tab-separated table, JSON.
enum class TFormat { text, tsv, json };

// One duplex of single mode with everything its report shows.
struct TSingleResult {
    std::string strand1, strand2;     // as computed (strand 2 aligned)
    std::size_t columns = 0;          // columns that are not gaps on both strands
    int factor = 4;                   // strand factor used
    bool self_complementary = false;  // factor 1 chosen because the strands are one species
    bool register_searched = false;   // strands of different lengths: the pairing was searched
    TDuplexValues values;
    std::vector<std::string> messages;  // message texts
};

// The report of one duplex in the given form.
std::string single_report(const TSingleResult& r, TFormat format);

// Header line of the batch table, of the batch table with the net melting temperature
// (tm --net), and of the table of folded strands (fold).
extern const char* const kBatchHeader;
extern const char* const kNetBatchHeader;
extern const char* const kFoldHeader;

// The report of one folded strand in the given form.
std::string fold_report(std::string_view strand, const TFoldValues& v, TFormat format);
// One batch row of a folded strand: a table row, or a JSON object on one line.
void append_fold_row(std::string& out, TFormat format, std::string_view id, const TFoldValues& v);

// One batch row of a computed duplex: a table row, or a JSON object on one line.
void append_batch_row(std::string& out, TFormat format, std::string_view id,
                      const TDuplexValues& v);
// One batch row of a line that was not computed, with the reason,
// with the fields of a duplex (with the net fields when net) or of a folded strand (fold).
void append_malformed_row(std::string& out, TFormat format, std::string_view id,
                          std::string_view why, bool net = false, bool fold = false,
                          std::string_view conditions = {});

}  // namespace veltrane_cli
