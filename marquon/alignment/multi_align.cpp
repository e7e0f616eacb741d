#include "alignment/multi_align.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <istream>

#include "common/errors.h"
#include "common/input_file.h"
#include "common/text.h"

namespace {

// Reads one whole line (any length) without its line feed; false at the end of the input.
bool read_line(std::streambuf& in, std::string& line) {
    line.clear();
    int ch = in.sbumpc();
    if (ch == std::char_traits<char>::eof()) return false;
    while (ch != std::char_traits<char>::eof() && ch != '\n') {
        line.push_back(static_cast<char>(ch));
        ch = in.sbumpc();
    }
    return true;
}

// The message of input that cannot be read (a folder, an I/O error).
EFatalError read_error(const std::string& name) {
    return EFatalError("\nUnable to read the file: " + name);
}

}  // namespace

MultiAlign::MultiAlign(const std::string& file_name) : MultiAlign(file_name, std::cerr) {}

MultiAlign::MultiAlign(const std::string& file_name, std::ostream& warnings,
                       const std::string& reference)
    : reference_id_(reference) {
    TInputFile in(file_name);  // plain or gzip-compressed
    try {
        read(in.buffer(), warnings);
    } catch (const std::ios_base::failure&) {
        throw read_error(file_name);
    }
}

MultiAlign::MultiAlign(std::istream& in, const std::string& name, std::ostream& warnings,
                       const std::string& reference)
    : reference_id_(reference) {
    std::streambuf* buf = in.rdbuf();
    if (buf == nullptr) throw read_error(name);
    try {
        read(*buf, warnings);
    } catch (const std::ios_base::failure&) {
        throw read_error(name);
    }
}

std::string MultiAlign::group_name(int group) const {
    if (group < 0 || group >= group_count()) return std::string();
    return groups_[group].name;
}

int MultiAlign::group_size(int group) const {
    if (group < 0 || group >= group_count()) return 0;
    return groups_[group].sequences;
}

AlnColInfo* MultiAlign::column(unsigned i) const {
    return i < length() ? columns_[i].get() : nullptr;
}

ColumnTable MultiAlign::column_table(unsigned i) const {
    if (i >= length()) return ColumnTable();
    return columns_[i]->make_table(group_count());
}

// Records one character of a sequence of the group at file position pos, creating the column
// record. The slots span only the positions from the first to the last character recorded, so
// columns that are gaps in every sequence before the first letter cost nothing.
void MultiAlign::record(unsigned pos, char c, int group, std::ostream& warnings) {
    if (columns_.empty()) {
        first_ = pos;
        columns_.emplace_back();
    } else if (pos < first_) {
        for (; first_ > pos; --first_) columns_.emplace_front();
    } else if (pos - first_ >= columns_.size()) {
        columns_.resize(static_cast<std::size_t>(pos - first_) + 1);
    }
    std::unique_ptr<AlnColInfo>& slot = columns_[pos - first_];
    if (!slot) slot = std::make_unique<AlnColInfo>(static_cast<int>(pos));
    slot->add_seqinfo(c, group, warnings);
}

void MultiAlign::read(std::streambuf& in, std::ostream& warnings) {
    constexpr int eof = std::char_traits<char>::eof();
    int group = -1;           // group counter
    Group current{"", 0};     // the group being read
    long long sequences = 0;  // sequence headers met in the whole input
    bool reference_found = false;
    std::string line;
    bool first_line = true;

    while (read_line(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Carriage returns alone as line ends make the whole file one line, its headers inside.
        if (line.find("\r>") != std::string::npos || line.find("\r=") != std::string::npos)
            throw EFatalError(
                "\nError MultiAlign::MultiAlign(): lines end in carriage returns alone; write the "
                "file with LF or CRLF line ends");
        if (first_line) skip_byte_order_mark(line);
        first_line = false;
        std::size_t i = 0;
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i == line.size()) continue;

        if (line[i] == '=') {
            // Group header: the text after the run of '=' is the name, kept as it stands.
            // Every group opened so far gets its record, even one without sequences, so that
            // group numbers stay the positions of the group list.
            if (group >= 0) groups_.push_back(current);
            while (i < line.size() && line[i] == '=') ++i;
            current.name = line.substr(i);
            current.sequences = 0;
            ++group;
        } else if (line[i] == '>') {
            // Sequence header; the sequence runs until the next '=' or '>' or the end of input.
            if (group == -1) group = 0;
            ++current.sequences;
            ++sequences;
            bool is_reference = false;
            if (!reference_id_.empty()) {
                std::size_t begin = i + 1;
                while (begin < line.size() && std::isspace(static_cast<unsigned char>(line[begin])))
                    ++begin;
                std::size_t end = begin;
                while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
                    ++end;
                is_reference = line.compare(begin, end - begin, reference_id_) == 0 &&
                               end - begin == reference_id_.size();
                if (is_reference && reference_found)
                    throw EFatalError("\nError: more than one sequence has the reference id '" +
                                      reference_id_ + "'");
                reference_found = reference_found || is_reference;
            }
            unsigned pos = 0;
            unsigned pending_gaps = 0;
            bool seen_letter = false;
            for (int ch = in.sgetc(); ch != eof && ch != '=' && ch != '>'; ch = in.sgetc()) {
                in.sbumpc();
                const unsigned char u = static_cast<unsigned char>(ch);
                if (std::isalpha(u)) {
                    if (pending_gaps > 0 && seen_letter)
                        for (unsigned p = pos - pending_gaps; p < pos; ++p)
                            record(p, '-', group, warnings);
                    record(pos, static_cast<char>(std::tolower(u)), group, warnings);
                    if (is_reference) reference_.push_back(static_cast<char>(std::tolower(u)));
                    seen_letter = true;
                    pending_gaps = 0;
                    ++pos;
                } else if (u == '-' || u == '.') {
                    if (is_reference) reference_.push_back('-');
                    ++pending_gaps;
                    ++pos;
                } else if (u == '?') {
                    ++notes_.question;
                } else if (u == '~') {
                    ++notes_.tilde;
                }
            }
            notes_.lengths.push_back(pos);
        }
        // Any other line is ignored.
    }
    groups_.push_back(current);

    if (!reference_id_.empty() && !reference_found)
        throw EFatalError("\nError: no sequence has the reference id '" + reference_id_ + "'");
    if (sequences == 0)
        throw EFatalError("\nError MultiAlign::MultiAlign(): There are no sequences in alignment!");
    if (columns_.empty())
        throw EFatalError("\nError MultiAlign::MultiAlign(): There are no columns in alignment!");
    for (const std::unique_ptr<AlnColInfo>& column : columns_)
        if (!column)
            throw EFatalError(
                "\nError MultiAlign::MultiAlign(): There is a constant gap in alignment!");
}
