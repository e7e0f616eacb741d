/*
 * Buffers result rows in a string and writes them out in large chunks. Each row method appends
 * through the report forms and flushes once the buffer passes flush_at_. The first write or fflush
 * failure is kept in error_, and later flushes drop the buffer unwritten. The destructor flushes
 * whatever is left.
 */
#include "cli/batch_writer.h"

#include <cerrno>

namespace veltrane_cli {

TBatchWriter::TBatchWriter(std::FILE* out, TFormat format, std::size_t buffer_bytes)
    : out_(out), format_(format), flush_at_(buffer_bytes > 512 ? buffer_bytes - 256 : 256) {
    buf_.reserve(flush_at_ + 256);  // room for one more row after the mark
}

TBatchWriter::TBatchWriter(std::FILE* out, TFormat format, TRows rows) : TBatchWriter(out, format) {
    rows_ = rows;
}

TBatchWriter::~TBatchWriter() { flush(); }

void TBatchWriter::header() {
    if (format_ == TFormat::json) return;
    buf_ += rows_ == TRows::fold  ? kFoldHeader
            : rows_ == TRows::net ? kNetBatchHeader
                                  : kBatchHeader;
}

void TBatchWriter::fold_row(std::string_view id, const TFoldValues& v) {
    append_fold_row(buf_, format_, id, v);
    if (buf_.size() > flush_at_) flush();
}

void TBatchWriter::row(std::string_view id, const TDuplexValues& v) {
    append_batch_row(buf_, format_, id, v);
    if (buf_.size() > flush_at_) flush();
}

void TBatchWriter::malformed_row(std::string_view id, std::string_view why) {
    append_malformed_row(buf_, format_, id, why, rows_ == TRows::net, rows_ == TRows::fold,
                         conditions_);
    if (buf_.size() > flush_at_) flush();
}

bool TBatchWriter::flush() {
    if (error_ == 0 && !buf_.empty() &&
        std::fwrite(buf_.data(), 1, buf_.size(), out_) != buf_.size())
        error_ = errno ? errno : EIO;
    buf_.clear();
    if (error_ == 0 && std::fflush(out_) != 0) error_ = errno ? errno : EIO;
    return error_ == 0;
}

}  // namespace veltrane_cli
