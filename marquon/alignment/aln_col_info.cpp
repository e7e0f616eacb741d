#include "alignment/aln_col_info.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "alignment/char_classes.h"

AlnColInfo::AlnColInfo(int position) : position_(position) {}

void AlnColInfo::add_seqinfo(char c, int group) { add_seqinfo(c, group, std::cerr); }

void AlnColInfo::add_seqinfo(char c, int group, std::ostream& warnings) {
    if (group < 0) return;  // no group to count it in

    int cls = char_class(c);
    if (cls < 0) {
        if (!other_code(c)) {
            warnings << "\nWrong base accounted: " << printable(c)
                     << " in alignment position=" << position_ << " group=" << group;
        }
        cls = kClassN;
    }

    std::unique_ptr<ClassCounts>& counts = classes_[cls];
    if (!counts) counts = std::make_unique<ClassCounts>();
    // Sequences arrive group by group, so the group is nearly always the last entry.
    if (!counts->empty() && counts->back().first == group) {
        ++counts->back().second;
    } else {
        auto it =
            std::lower_bound(counts->begin(), counts->end(), group,
                             [](const std::pair<int, unsigned>& e, int g) { return e.first < g; });
        if (it != counts->end() && it->first == group)
            ++it->second;
        else
            counts->insert(it, {group, 1u});
    }

    if (group != last_group_) {
        last_group_ = group;
        if (present_.size() <= static_cast<std::size_t>(group))
            present_.resize(static_cast<std::size_t>(group) + 1, false);
        if (!present_[group]) {  // a group met again later is still one group
            present_[group] = true;
            ++distinct_;
        }
    }
}

unsigned AlnColInfo::count(int cls, int group) const {
    if (cls < 0 || cls >= kClasses || !classes_[cls]) return 0;
    const ClassCounts& counts = *classes_[cls];
    auto it =
        std::lower_bound(counts.begin(), counts.end(), group,
                         [](const std::pair<int, unsigned>& e, int g) { return e.first < g; });
    return (it != counts.end() && it->first == group) ? it->second : 0u;
}

ColumnTable AlnColInfo::make_table(int num_groups) const {
    // Columns: the groups present, ascending.
    std::vector<unsigned> col_labels(static_cast<std::size_t>(distinct_));
    unsigned cols = 0;
    const int last = std::min(num_groups, static_cast<int>(present_.size()));
    for (int g = 0; g < last && static_cast<int>(cols) < distinct_; ++g)
        if (present_[g]) col_labels[cols++] = static_cast<unsigned>(g);

    // Rows: the plain classes met in this column, in the order a, c, g, t, '-'.
    char row_labels[kPlainClasses];
    int row_class[kPlainClasses];
    unsigned rows = 0;
    for (int cls = 0; cls < kPlainClasses; ++cls) {
        if (classes_[cls]) {
            row_labels[rows] = kClassChars[cls];
            row_class[rows] = cls;
            ++rows;
        }
    }

    std::vector<float> cells(static_cast<std::size_t>(rows) * cols, 0.0f);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c)
            cells[r * cols + c] = static_cast<float>(count(row_class[r], col_labels[c]));

    // Two-base codes share half a count with each of their bases that has a row.
    for (int code = 0; code < 6; ++code) {
        const int cls = kPlainClasses + code;
        if (!classes_[cls]) continue;
        for (unsigned c = 0; c < cols; ++c) {
            const unsigned n = count(cls, col_labels[c]);
            if (n == 0) continue;
            for (unsigned r = 0; r < rows; ++r)
                if (row_labels[r] == kCodeBases[code][0] || row_labels[r] == kCodeBases[code][1])
                    cells[r * cols + c] += static_cast<float>(n) * 0.5f;
        }
    }

    // n (and every unknown character) shares a quarter count with every row.
    if (classes_[kClassN]) {
        for (unsigned c = 0; c < cols; ++c) {
            const unsigned n = count(kClassN, col_labels[c]);
            if (n == 0) continue;
            for (unsigned r = 0; r < rows; ++r)
                cells[r * cols + c] += static_cast<float>(n) * 0.25f;
        }
    }

    return ColumnTable(rows, cols, cells.data(), row_labels, col_labels.data());
}
