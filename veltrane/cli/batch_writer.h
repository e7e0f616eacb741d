#pragma once
// The buffered writer of the batch results of the veltrane program.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "cli/report_forms.h"

namespace veltrane_cli {

// Buffered writer of batch results (the table, or one JSON object per line): no flush
// per line; flush() when the output should go out now.
class TBatchWriter {
  public:
    // Output goes out when about buffer_bytes are held, or on flush().
    TBatchWriter(std::FILE* out, TFormat format, std::size_t buffer_bytes = 1 << 20);
    // The same for the rows of another report: the duplexes with their net melting temperature,
    // or folded strands.
    enum class TRows { duplex, net, fold };
    TBatchWriter(std::FILE* out, TFormat format, TRows rows);
    ~TBatchWriter();
    TBatchWriter(const TBatchWriter&) = delete;
    TBatchWriter& operator=(const TBatchWriter&) = delete;

    void set_conditions(std::string text) { conditions_ = std::move(text); }  // for every row
    const std::string& conditions() const { return conditions_; }   // the conditions in words
    void header();                                                  // the column names (table only)
    void row(std::string_view id, const TDuplexValues& v);          // one computed duplex
    void malformed_row(std::string_view id, std::string_view why);  // a line that was not computed
    void fold_row(std::string_view id, const TFoldValues& v);       // one folded strand
    bool flush();                         // writes what is buffered; false once any write failed
    int error() const { return error_; }  // errno of the first failed write, else 0

  private:
    std::FILE* out_;
    TFormat format_;
    TRows rows_ = TRows::duplex;
    std::size_t flush_at_;  // bytes held before writing
    std::string buf_;
    std::string conditions_;  // the conditions of the rows, in words
    int error_ = 0;
};

}  // namespace veltrane_cli
