/*
 * Stores a contingency table as a row-major copy of caller arrays and derives integer margins and
 * per-column value vectors from it. Column holds one group's values and their total, and += folds
 * other columns into it, so a cluster keeps the summed values plus every merged group number.
 */
#include "alignment/column_table.h"

#include <stdexcept>

// All three arrays are copied, so the caller's buffers need not outlive the table.
ColumnTable::ColumnTable(unsigned rows, unsigned cols, const float* cells, const char* row_labels,
                         const unsigned* col_labels)
    : cells_(cells, cells + static_cast<std::size_t>(rows) * cols),
      row_labels_(row_labels, row_labels + rows),
      col_labels_(col_labels, col_labels + cols),
      rows_(rows),
      cols_(cols) {}

void ColumnTable::row_margins(int* margins) const {
    for (unsigned r = 0; r < rows_; ++r) {
        unsigned sum = 0;  // running total of whole units
        // Each cell is truncated before it is added, so fractional shares are lost cell by cell:
        // cells 2.5 and 1.75 give a margin of 3, not 4.
        for (unsigned c = 0; c < cols_; ++c) sum += static_cast<unsigned>(cells_[r * cols_ + c]);
        margins[r] = static_cast<int>(sum);
    }
}

void ColumnTable::col_margins(int* margins) const {
    for (unsigned c = 0; c < cols_; ++c) {
        unsigned sum = 0;
        for (unsigned r = 0; r < rows_; ++r) sum += static_cast<unsigned>(cells_[r * cols_ + c]);
        margins[c] = static_cast<int>(sum);
    }
}

void ColumnTable::get_column(unsigned c, std::vector<float>& values) const {
    values.resize(rows_);
    for (unsigned r = 0; r < rows_; ++r) values[r] = cells_[r * cols_ + c];
}

void ColumnTable::init_supergroups(std::vector<int>& supergroups) const {
    for (int& s : supergroups) s = -1;
    for (unsigned c = 0; c < cols_; ++c) {
        const unsigned group = col_labels_[c];
        // Group numbers at or beyond the vector's size are skipped, so the caller must size it to
        // cover every group.
        if (group < supergroups.size()) supergroups[group] = static_cast<int>(group);
    }
}

Column::Column(const float* data, int n, unsigned group) { assign(data, n, group); }

void Column::assign(const float* data, int n, unsigned group) {
    groups_.assign(1, group);
    values_.assign(data, data + n);
    size_ = n;
    total_ = 0.0f;
    for (int r = 0; r < n; ++r) total_ += values_[r];
}

Column& Column::operator+=(const Column& other) {
    if (size_ != other.size_)
        throw std::logic_error("Column::operator+=: summation of anequal columns");
    for (int r = 0; r < size_; ++r) {
        values_[r] += other.values_[r];
        total_ += other.values_[r];
    }
    groups_.insert(groups_.end(), other.groups_.begin(), other.groups_.end());
    return *this;
}
