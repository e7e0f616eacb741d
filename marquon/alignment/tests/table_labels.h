#pragma once
// Row and column labels of a contingency table, as values the tests can compare whole.

#include <string>
#include <vector>

#include "alignment/column_table.h"

// Row characters of a table as text.
inline std::string row_labels(const ColumnTable& t) {
    std::string rows;
    for (unsigned r = 0; r < t.rows(); ++r) rows.push_back(t.row_label(r));
    return rows;
}

// Group numbers of a table's columns.
inline std::vector<unsigned> col_labels(const ColumnTable& t) {
    std::vector<unsigned> groups;
    for (unsigned c = 0; c < t.cols(); ++c) groups.push_back(t.col_label(c));
    return groups;
}
