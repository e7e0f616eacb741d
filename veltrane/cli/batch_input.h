#pragma once
// The batch input of the veltrane program: the file or standard input it reads, its records
// (blank lines and '#' comments passed over, the CR of a CRLF line end dropped), the fields of a
// duplex line, of a fold line and of a dimer line, and the end of a batch.
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/batch_writer.h"
#include "cli/line_reader.h"

namespace veltrane_cli {

// The batch input: standard input for "-", else the named file; closed when it goes.
struct TBatchInput {
    int fd = -1;
    bool own = false;
    TBatchInput() = default;
    TBatchInput(const TBatchInput&) = delete;
    TBatchInput& operator=(const TBatchInput&) = delete;
    ~TBatchInput() {
        if (own) close(fd);
    }
};

// Opens the batch input named `path` (not a folder) into `input`: 0, or the failure's status.
int open_batch(const std::string& path, TBatchInput& input);

// The next line of a batch input that holds a record (the CR of a CRLF line end dropped, blank
// lines and '#' comments passed over); line_no counts every line read.
bool next_record(TLineReader& in, std::string_view& line, std::size_t& line_no);

// One duplex line split at its tabs: id, strand 1, strand 2 (their lengths are the library's to
// check); or id, strand (strand2 is then strand1 itself, the same view: its perfect complement is
// the partner). False with a reason otherwise.
bool split_batch_line(std::string_view line, std::string_view& id, std::string_view& strand1,
                      std::string_view& strand2, std::string& error);
// One fold line split at its tab: id, strand. False with a reason otherwise (id is then the
// text before the first tab).
bool split_fold_line(std::string_view line, std::string_view& id, std::string_view& strand,
                     std::string& error);

// One dimer line split at its tabs: id, strand 1 and an optional strand 2 (empty when absent).
// False with a reason otherwise (id is then the text before the first tab).
bool split_dimer_line(std::string_view line, std::string_view& id, std::string_view& strand1,
                      std::string_view& strand2, std::string& error);

// Writes out what is left of a batch's results; 0, or the status of a write or read failure.
int finish_batch(TBatchWriter& out, const TLineReader& in, const std::string& path);

}  // namespace veltrane_cli
