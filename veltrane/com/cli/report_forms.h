#pragma once
// The report forms of the veltrane program: the text form of one duplex (label, value, unit per
// line), the tab-separated table and JSON, for one duplex and for the rows of a batch.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane_cli {

// What the library answered for one duplex.
struct TDuplexValues {
    int valid = 0;
    float dGdH[2] = {0, 0};       // kcal/mol
    float corrected[2] = {0, 0};  // kcal/mol, MChip-corrected
    float dS = 0;                 // kcal/(mol K)
    float Tm = 0;                 // degrees C
    std::int32_t messages = 0;    // number of messages
};

// Report forms: text (label, value, unit per line), a tab-separated table, JSON.
enum class TFormat { text, tsv, json };

// One duplex of single mode with everything its report shows.
struct TSingleResult {
    std::string strand1, strand2;     // as computed (strand 2 aligned)
    std::size_t columns = 0;          // columns that are not gaps on both strands
    int factor = 4;                   // strand factor used
    bool self_complementary = false;  // factor 1 chosen because the strands are one species
    TDuplexValues values;
    std::vector<std::string> messages;  // message texts
};

// The report of one duplex in the given form.
std::string single_report(const TSingleResult& r, TFormat format);

// Header line of the batch table.
extern const char* const kBatchHeader;

// One batch row of a computed duplex: a table row, or a JSON object on one line.
void append_batch_row(std::string& out, TFormat format, std::string_view id,
                      const TDuplexValues& v);
// One batch row of a line that was not computed, with the reason (JSON only; NA in the table).
void append_malformed_row(std::string& out, TFormat format, std::string_view id,
                          std::string_view why);

}  // namespace veltrane_cli
