#pragma once
// Text side of the veltrane command-line client: batch lines, message texts, and the
// result in its report forms (text, tab-separated table, JSON).
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "veltrane/veltrane.h"

namespace veltrane_cli {

// One batch line split at its tabs: id, strand 1, strand 2. False with a reason otherwise.
bool split_batch_line(std::string_view line, std::string_view& id, std::string_view& strand1,
                      std::string_view& strand2, std::string& error);

// What the reaction answered for one duplex.
struct TDuplexValues {
    int valid = 0;
    float dGdH[2] = {0, 0};       // kcal/mol
    float corrected[2] = {0, 0};  // kcal/mol, MChip-corrected
    float dS = 0;                 // kcal/(mol K)
    float Tm = 0;                 // degrees C
    std::int32_t messages = 0;    // number of messages
};

// The texts of the messages in packet (none for a null packet).
std::vector<std::string> message_texts(INemMessagePacket* packet);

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

// Buffered writer of batch results (the table, or one JSON object per line): no flush
// per line; flush() when the output should go out now.
class TBatchWriter {
  public:
    // Output goes out when about buffer_bytes are held, or on flush().
    TBatchWriter(std::FILE* out, TFormat format, std::size_t buffer_bytes = 1 << 20);
    ~TBatchWriter();
    TBatchWriter(const TBatchWriter&) = delete;
    TBatchWriter& operator=(const TBatchWriter&) = delete;

    void header();                                                  // the column names (table only)
    void row(std::string_view id, const TDuplexValues& v);          // one computed duplex
    void malformed_row(std::string_view id, std::string_view why);  // a line that was not computed
    bool flush();                         // writes what is buffered; false once any write failed
    int error() const { return error_; }  // errno of the first failed write, else 0

  private:
    std::FILE* out_;
    TFormat format_;
    std::size_t flush_at_;  // bytes held before writing
    std::string buf_;
    int error_ = 0;
};

// Header line of the batch table.
extern const char* const kBatchHeader;

}  // namespace veltrane_cli
