/*
 * Opens a batch input, yields its record lines one at a time, splits each record into the fields
 * of a duplex, fold or dimer line, and reports how the batch ended. A caller opens the input with
 * open_batch, reads through a TLineReader with next_record, passes each line to the split function
 * of its command, and calls finish_batch last. The split functions return views cut from the line,
 * so the fields live only as long as that line.
 */
#include "cli/batch_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/program_output.h"

namespace veltrane_cli {

int open_batch(const std::string& path, TBatchInput& input) {
    const bool from_stdin = path == "-";
    // For "-" standard input is used and never closed; a named file gets O_CLOEXEC so child
    // processes do not inherit it.
    input.fd = from_stdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (input.fd < 0)
        return fail("cannot open the batch file " + path + ": " + std::strerror(errno));
    // Set only after a successful open, so a failed open leaves own false and the destructor never
    // closes -1.
    input.own = !from_stdin;
    struct stat st {};
    // Opening a folder read-only can succeed, so fstat is what catches it; a failed fstat is let
    // through.
    if (fstat(input.fd, &st) == 0 && S_ISDIR(st.st_mode))
        return fail("cannot read the batch file " + path + ": " + std::strerror(EISDIR));
    return 0;
}

bool next_record(TLineReader& in, std::string_view& line, std::size_t& line_no) {
    while (in.next(line)) {
        ++line_no;
        // A line of only "\r" becomes empty here and is then skipped as blank.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // line_no already counts skipped lines, so messages name the file's own line number.
        if (!line.empty() && line.front() != '#') return true;
    }
    return false;
}

bool split_batch_line(std::string_view line, std::string_view& id, std::string_view& strand1,
                      std::string_view& strand2, std::string& error) {
    const std::size_t t1 = line.find('\t');
    // t2 stays npos when there is no first tab.
    const std::size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
    id = line.substr(0, t1);
    // For "p1\tACGT", t1 is 2, t2 is npos and 3 < 7, so both strands are the view "ACGT"; "p1\t"
    // fails the last test and falls to the error below.
    if (t1 != std::string_view::npos && t2 == std::string_view::npos && t1 + 1 < line.size()) {
        // id<TAB>strand, as primer lists are kept: the strand's perfect complement is the partner.
        strand1 = strand2 = line.substr(t1 + 1);
        return true;
    }
    // Refuses a line with no tab and one with a third tab, such as "a\tb\tc\td".
    if (t2 == std::string_view::npos || line.find('\t', t2 + 1) != std::string_view::npos) {
        error = "expected id<TAB>strand or id<TAB>strand 1<TAB>strand 2";
        return false;
    }
    strand1 = line.substr(t1 + 1, t2 - t1 - 1);
    strand2 = line.substr(t2 + 1);
    return true;
}

bool split_fold_line(std::string_view line, std::string_view& id, std::string_view& strand,
                     std::string& error) {
    const std::size_t tab = line.find('\t');
    id = line.substr(0, tab);
    // id is set before the check so that a malformed row can still name its record.
    if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos) {
        error = "expected two tab-separated fields: id, strand";
        return false;
    }
    // A trailing tab gives an empty strand, which is not refused here.
    strand = line.substr(tab + 1);
    return true;
}

bool split_dimer_line(std::string_view line, std::string_view& id, std::string_view& strand1,
                      std::string_view& strand2, std::string& error) {
    const std::size_t t1 = line.find('\t');
    const std::size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
    id = line.substr(0, t1);
    if (t1 == std::string_view::npos ||
        (t2 != std::string_view::npos && line.find('\t', t2 + 1) != std::string_view::npos)) {
        error = "expected two or three tab-separated fields: id, strand1[, strand2]";
        return false;
    }
    // With no second tab, substr(t1 + 1, npos) takes the rest; for "d1\tAC\tGT", t1 is 2 and t2 is
    // 5, so the length 2 gives "AC".
    strand1 = line.substr(t1 + 1, t2 == std::string_view::npos ? t2 : t2 - t1 - 1);
    // An empty strand 2 makes the dimer search pair strand 1 with itself.
    strand2 = t2 == std::string_view::npos ? std::string_view() : line.substr(t2 + 1);
    return true;
}

int finish_batch(TBatchWriter& out, const TLineReader& in, const std::string& path) {
    // Flushing first reports a write failure ahead of a read failure.
    if (!out.flush())
        return fail(std::string("cannot write the result table: ") + std::strerror(out.error()));
    if (in.error() != 0)
        return fail("cannot read the batch file " + path + ": " + std::strerror(in.error()));
    return 0;
}

}  // namespace veltrane_cli
