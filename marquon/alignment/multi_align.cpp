#include "alignment/multi_align.h"

#include <cctype>
#include <fstream>

#include "alignment/fatal.h"

namespace {

// Reads one whole line (any length) without its line feed; false at the end of the file.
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

}  // namespace

MultiAlign::MultiAlign(const std::string& file_name) { read(file_name); }

MultiAlign::~MultiAlign() {
    for (AlnColInfo* column : columns_) delete column;
}

std::string MultiAlign::group_name(int group) const {
    if (group < 0 || group >= group_count()) return std::string();
    return groups_[group].name;
}

int MultiAlign::group_size(int group) const {
    if (group < 0 || group >= group_count()) return 0;
    return groups_[group].sequences;
}

AlnColInfo* MultiAlign::column(unsigned i) const { return i < length_ ? columns_[i] : nullptr; }

ColumnTable MultiAlign::column_table(unsigned i) const {
    if (i >= length_) return ColumnTable();
    return columns_[i]->make_table(group_count());
}

// Records one character of a sequence of the group at column pos, creating the column record.
void MultiAlign::record(unsigned pos, char c, int group) {
    while (columns_.size() < static_cast<std::size_t>(pos) + 1) {
        columns_.push_back(nullptr);
        ++length_;
    }
    AlnColInfo*& slot = columns_[pos];
    if (slot == nullptr) slot = new AlnColInfo(static_cast<int>(pos));
    slot->add_seqinfo(c, group);
}

void MultiAlign::read(const std::string& file_name) {
    std::filebuf in;
    if (in.open(file_name, std::ios::in) == nullptr)
        fatal_exit("\nUnable to open the file: " + file_name);

    constexpr int eof = std::char_traits<char>::eof();
    int group = -1;           // group counter
    Group current{"", 0};     // the group being read
    long long sequences = 0;  // sequence headers met in the whole file
    std::string line;

    while (read_line(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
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
            // Sequence header; the sequence runs until the next '=' or '>' or the end of the file.
            if (group == -1) group = 0;
            ++current.sequences;
            ++sequences;
            unsigned pos = 0;
            unsigned pending_gaps = 0;
            bool seen_letter = false;
            for (int ch = in.sgetc(); ch != eof && ch != '=' && ch != '>'; ch = in.sgetc()) {
                in.sbumpc();
                const unsigned char u = static_cast<unsigned char>(ch);
                if (std::isalpha(u)) {
                    if (pending_gaps > 0 && seen_letter)
                        for (unsigned p = pos - pending_gaps; p < pos; ++p) record(p, '-', group);
                    record(pos, static_cast<char>(std::tolower(u)), group);
                    seen_letter = true;
                    pending_gaps = 0;
                    ++pos;
                } else if (u == '-' || u == '.') {
                    ++pending_gaps;
                    ++pos;
                }
            }
        }
        // Any other line is ignored.
    }
    groups_.push_back(current);

    // Trim the columns that hold no data at both ends.
    while (!columns_.empty() && columns_.front() == nullptr) {
        columns_.pop_front();
        --length_;
    }
    while (!columns_.empty() && columns_.back() == nullptr) {
        columns_.pop_back();
        --length_;
    }

    if (sequences == 0)
        fatal_exit("\nError MultiAlign::MultiAlign(): There are no sequences in alignment!");
    if (length_ == 0)
        fatal_exit("\nError MultiAlign::MultiAlign(): There are no columns in alignment!");
    for (const AlnColInfo* column : columns_)
        if (column == nullptr)
            fatal_exit("\nError MultiAlign::MultiAlign(): There is a constant gap in alignment!");
}
