#pragma once
// A column's bases-by-groups contingency table and the group columns the tree method merges.

#include <vector>

// Contingency table of single-precision cells: rows are characters, columns are groups.
class ColumnTable {
  public:
    // An empty table: no rows, no columns.
    ColumnTable() = default;
    // Copies rows*cols row-major cells, one row label per row and one group number per column.
    ColumnTable(unsigned rows, unsigned cols, const float* cells, const char* row_labels,
                const unsigned* col_labels);

    // Number of rows (characters a, c, g, t, "-" present).
    unsigned rows() const { return rows_; }
    // Number of columns (groups present).
    unsigned cols() const { return cols_; }
    // Cells, row-major: the cell of row r and column c is at r*cols()+c.
    std::vector<float>& cells() { return cells_; }
    // Cells, read-only.
    const std::vector<float>& cells() const { return cells_; }
    // Cell of row r and column c.
    float cell(unsigned r, unsigned c) const { return cells_[r * cols_ + c]; }
    // Character of row r (a, c, g, t or '-').
    char row_label(unsigned r) const { return row_labels_[r]; }
    // Group number (0-based) of column c.
    unsigned col_label(unsigned c) const { return col_labels_[c]; }

    // Integer row margins (sums of the cells' integer parts) into rows() ints.
    void row_margins(int* margins) const;
    // Integer column margins (sums of the cells' integer parts) into cols() ints.
    void col_margins(int* margins) const;
    // Copies column c's rows() values into values.
    void get_column(unsigned c, std::vector<float>& values) const;
    // Sets every entry to -1, then each present group's entry to its own group number.
    void init_supergroups(std::vector<int>& supergroups) const;

  private:
    std::vector<float> cells_;
    std::vector<char> row_labels_;
    std::vector<unsigned> col_labels_;
    unsigned rows_ = 0;
    unsigned cols_ = 0;
};

// One group column of a table, or a cluster of merged group columns.
class Column {
  public:
    // Copies n values from data, sums them into the total, and holds one group number.
    Column(const float* data, int n, unsigned group);
    virtual ~Column() = default;

    // Reuses this object for n fresh values and one group (as if newly constructed).
    void assign(const float* data, int n, unsigned group);
    // Adds the other column's values and group numbers; std::logic_error for unequal lengths.
    Column& operator+=(const Column& other);

    // Group numbers merged into this column, in merge order.
    const std::vector<unsigned>& groups() const { return groups_; }
    // Values, one per table row.
    const std::vector<float>& values() const { return values_; }
    // Value of row r.
    float value(int r) const { return values_[r]; }
    // Number of values.
    int size() const { return size_; }
    // Sum of the values.
    float total() const { return total_; }

  private:
    std::vector<unsigned> groups_;
    std::vector<float> values_;
    int size_ = 0;
    float total_ = 0.0f;
};
