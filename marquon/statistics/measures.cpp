#include "statistics/measures.h"

#include <algorithm>
#include <cmath>

namespace {

// Working storage of one measure call: on the stack up to N values (tables have at most five
// rows and a hundred groups), on the heap beyond. Nothing outlives the call.
template <typename T, std::size_t N>
class Workspace {
  public:
    // Room for n values, each set to init.
    Workspace(std::size_t n, T init) {
        if (n > N) heap_.resize(n);
        data_ = n > N ? heap_.data() : stack_;
        for (std::size_t i = 0; i < n; ++i) data_[i] = init;
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    T* data() { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }

  private:
    T stack_[N];
    std::vector<T> heap_;
    T* data_;
};

// The error of a lambda-max column (or cluster) holding nothing.
const char* const kEmptyColumn = "MLambdaMax::operator(): Empty column!";

// The larger of a conditional frequency f and the row maximum so far, as `if (f > mx) mx = f`.
inline float row_max(float f, float mx) { return f > mx ? f : mx; }

// Lambda-max of k columns from the sum m of their row maxima.
inline float lambda_of(float m, unsigned k) { return (m - 1.0f) / static_cast<float>(k - 1); }

// The same for a column list, where a sum just under 1 is a rounding shortfall of identical
// columns and scores 0.
inline float list_lambda(float m, unsigned k) {
    if (m < 1.0f && 1.0f - m < 0.0000001) return 0.0f;
    return lambda_of(m, k);
}

// Rows of a column list: those of its first column; every column must have as many.
unsigned list_rows(const Column* const* columns, unsigned n, const char* who) {
    const int rows = columns[0]->size();
    for (unsigned i = 0; i < n; ++i)
        if (columns[i]->size() != rows)
            throw EColumnError(std::string(who) + ": Columns of unequal lengths!");
    return static_cast<unsigned>(rows);
}

// Natural logarithm of a positive cell, looked up when it is a whole number in the table.
inline float log_cell(float x, const float* log_whole) {
    if (x >= 1.0f && x < static_cast<float>(MMutInfo::kLoggedWholes)) {
        const auto k = static_cast<unsigned>(x);
        if (static_cast<float>(k) == x) return log_whole[k];
    }
    return std::log(x);
}

// Mutual information of rows x cols row-major cells.
float mutual_information(unsigned rows, unsigned cols, const float* cells, const float* log_whole) {
    // Row sums, then column sums; later their logarithms.
    Workspace<float, 128> sums(static_cast<std::size_t>(rows) + cols, 0.0f);
    float* row_sum = sums.data();
    float* col_sum = sums.data() + rows;

    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < cols; ++c) {
            const float x = cells[r * cols + c];
            if (x == 0.0f)
                throw EColumnError(
                    "MMutInfo::operator(): Unable to calculate mutual information null in "
                    "contigency table!");
            row_sum[r] += x;
            col_sum[c] += x;
        }
    }
    float total = 0.0f;
    for (unsigned r = 0; r < rows; ++r) {
        if (row_sum[r] == 0.0f) throw EColumnError("MMutInfo::operator(): Empty row!");
        total += row_sum[r];
        row_sum[r] = log_cell(row_sum[r], log_whole);
    }
    for (unsigned c = 0; c < cols; ++c) {
        if (col_sum[c] == 0.0f) throw EColumnError("MMutInfo::operator(): Empty column!");
        col_sum[c] = log_cell(col_sum[c], log_whole);
    }

    const float log_total = log_cell(total, log_whole);
    float info = 0.0f;
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < cols; ++c) {
            const float x = cells[r * cols + c];
            info += x / total * (log_cell(x, log_whole) + log_total - row_sum[r] - col_sum[c]);
        }
    }
    return info;
}

// Mutual information of the table formed by n columns.
float mutual_information(const Column* const* columns, unsigned n, const float* log_whole) {
    if (n < 2) throw EColumnError("MMutInfo::operator(): Table has less than two columns!!");
    const unsigned rows = list_rows(columns, n, "MMutInfo::operator()");
    Workspace<float, 512> cells(static_cast<std::size_t>(rows) * n, 0.0f);
    for (unsigned c = 0; c < n; ++c)
        for (unsigned r = 0; r < rows; ++r)
            cells[r * n + c] = columns[c]->value(static_cast<int>(r));
    return mutual_information(rows, n, cells.data(), log_whole);
}

// Lambda-max of n columns, using their stored totals.
float lambda_max(const Column* const* columns, unsigned n) {
    if (n < 2) throw EColumnError("MLambdaMax::operator(): Table has less than two columns!!");
    const unsigned rows = list_rows(columns, n, "MLambdaMax::operator()");
    Workspace<float, 16> maxima(rows, 0.0f);  // per row, the largest conditional frequency
    for (unsigned i = 0; i < n; ++i) {
        const float total = columns[i]->total();
        if (total == 0.0f) throw EColumnError(kEmptyColumn);
        for (unsigned r = 0; r < rows; ++r)
            maxima[r] = row_max(columns[i]->value(static_cast<int>(r)) / total, maxima[r]);
    }
    float m = 0.0f;
    for (unsigned r = 0; r < rows; ++r) m += maxima[r];
    return list_lambda(m, n);
}

}  // namespace

// ---- mutual information ----

MMutInfo::MMutInfo() : log_whole_(kLoggedWholes, 0.0f) {
    for (unsigned k = 1; k < kLoggedWholes; ++k) log_whole_[k] = std::log(static_cast<float>(k));
}

float MMutInfo::operator()(unsigned rows, unsigned cols, const std::vector<float>& cells) const {
    return mutual_information(rows, cols, cells.data(), log_whole_.data());
}

float MMutInfo::operator()(const std::vector<Column*>& columns) const {
    return mutual_information(columns.data(), static_cast<unsigned>(columns.size()),
                              log_whole_.data());
}

float MMutInfo::operator()(const Column& a, const Column& b) const {
    const Column* const pair[] = {&a, &b};
    return mutual_information(pair, 2, log_whole_.data());
}

// ---- mutual information of whole-number tables ----

void MWholeMutInfo::set_margins(unsigned rows, unsigned cols, const int* row_margins,
                                const int* col_margins) {
    auto x_log_x = [](double x) { return x > 0.0 ? x * std::log(x) : 0.0; };
    int largest = 0;  // no cell exceeds its column's margin
    double total = static_cast<double>(rows) * cols;
    double sums = 0.0;
    for (unsigned r = 0; r < rows; ++r) sums += x_log_x(row_margins[r] + static_cast<double>(cols));
    for (unsigned c = 0; c < cols; ++c) {
        sums += x_log_x(col_margins[c] + static_cast<double>(rows));
        total += col_margins[c];
        largest = std::max(largest, col_margins[c]);
    }
    for (auto k = static_cast<int>(x_log_x_.size()); k <= largest + 1; ++k)
        x_log_x_.push_back(x_log_x(k));
    cells_ = std::size_t{rows} * cols;
    total_ = total;
    constant_ = x_log_x(total) - sums;
}

double MWholeMutInfo::operator()(const std::vector<float>& counts) const {
    const double* table = x_log_x_.data() + 1;  // the pseudocount
    double sum = 0.0;
    for (std::size_t i = 0; i < cells_; ++i) sum += table[static_cast<unsigned>(counts[i])];
    return (sum + constant_) / total_;
}

double MWholeMutInfo::of_cells(unsigned rows, unsigned cols, const std::vector<float>& cells) {
    std::vector<double> row_sum(rows, 0.0), col_sum(cols, 0.0);
    double total = 0.0;
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c) {
            const double x = cells[r * cols + c];
            row_sum[r] += x;
            col_sum[c] += x;
            total += x;
        }
    double sum = total * std::log(total);
    for (unsigned r = 0; r < rows; ++r) sum -= row_sum[r] * std::log(row_sum[r]);
    for (unsigned c = 0; c < cols; ++c) sum -= col_sum[c] * std::log(col_sum[c]);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c) {
            const double x = cells[r * cols + c];
            sum += x * std::log(x);
        }
    return sum / total;
}

// ---- lambda-max ----

float MLambdaMax::operator()(unsigned rows, unsigned cols, const std::vector<float>& cells) const {
    // A single group leaves nothing to tell apart (and no denominator).
    if (cols < 2) throw EColumnError("MLambdaMax::operator(): Table has less than two columns!!");
    Workspace<float, 16> maxima(rows, 0.0f);  // per row, the largest conditional frequency
    for (unsigned c = 0; c < cols; ++c) {
        float sum = 0.0f;
        for (unsigned r = 0; r < rows; ++r) sum += cells[r * cols + c];
        if (sum == 0.0f) throw EColumnError(kEmptyColumn);
        for (unsigned r = 0; r < rows; ++r)
            maxima[r] = row_max(cells[r * cols + c] / sum, maxima[r]);
    }
    float m = 0.0f;
    for (unsigned r = 0; r < rows; ++r) m += maxima[r];
    return lambda_of(m, cols);
}

float MLambdaMax::operator()(const std::vector<Column*>& columns) const {
    return lambda_max(columns.data(), static_cast<unsigned>(columns.size()));
}

float MLambdaMax::operator()(const Column& a, const Column& b) const {
    const Column* const pair[] = {&a, &b};
    return lambda_max(pair, 2);
}

// ---- tree lambda-max ----

namespace {

// The average-linkage tree of a table's groups on flat arrays. Every float operation of
// MLambdaMax is made on the same operands in the same order as the measure's own operators on
// Column objects would make it: a cluster keeps its values, its total (summed as Column does)
// and its conditional frequencies value / total, which are the very divisions the measure makes
// on it for a pair or a level. The tests hold it bit for bit to a plain tree over Column objects.

// Working arrays of one lambda-max tree over `groups` clusters of `rows` values. Clusters are
// named by the table column they started from; the list keeps them in increasing order.
struct LambdaTreeArrays {
    float* values;      // cluster s: values[s*rows + r]
    float* freqs;       // cluster s: value / total per row
    float* totals;      // cluster totals
    float* dist;        // distance of clusters s < t at dist[s*groups + t]
    float* row_min;     // cluster s: smallest distance to a later cluster (first in list order)
    unsigned* row_arg;  // cluster s: that later cluster, or `groups` when none is below 100000
    unsigned* list;     // clusters in list order
    unsigned* where;    // list position of each cluster
    unsigned* owner;    // cluster of each table column
};

// Sizes for which the arrays fit on the stack; larger tables use heap storage of the call.
constexpr unsigned kStackRows = 8;
constexpr unsigned kStackGroups = 32;

// Scans the distances from the cluster at list position i to the later ones, keeping the first
// strictly smallest below 100000, as the scan for the closest pair meets them.
inline void scan_row(const LambdaTreeArrays& a, unsigned groups, unsigned k, unsigned i) {
    const unsigned s = a.list[i];
    const float* row = a.dist + static_cast<std::size_t>(s) * groups;
    float dmin = 100000.0f;
    unsigned arg = groups;
    for (unsigned j = i + 1; j < k; ++j) {
        const float d = row[a.list[j]];
        if (d < dmin) {
            dmin = d;
            arg = a.list[j];
        }
    }
    a.row_min[s] = dmin;
    a.row_arg[s] = arg;
}

// Closest pair (h, l) of list positions: the first strictly smallest distance in the scan order
// i ascending, then j ascending (which is the first row whose first minimum is strictly smallest).
inline float closest_listed(const LambdaTreeArrays& a, unsigned k, unsigned& h, unsigned& l) {
    float dmin = 100000.0f;
    h = 0;
    l = 1;
    for (unsigned i = 0; i + 1 < k; ++i) {
        const unsigned s = a.list[i];
        if (a.row_min[s] < dmin) {
            dmin = a.row_min[s];
            h = i;
        }
    }
    if (dmin < 100000.0f) l = a.where[a.row_arg[a.list[h]]];
    return dmin;
}

float lambda_max_tree(const ColumnTable& table, std::vector<int>& supergroups,
                      const LambdaTreeArrays& a) {
    const unsigned rows = table.rows();
    const unsigned groups = table.cols();
    const float* cells = table.cells().data();

    // The group columns, and the table operator on them.
    for (unsigned c = 0; c < groups; ++c) {
        float* v = a.values + static_cast<std::size_t>(c) * rows;
        float* f = a.freqs + static_cast<std::size_t>(c) * rows;
        float total = 0.0f;
        for (unsigned r = 0; r < rows; ++r) {
            v[r] = cells[r * groups + c];
            total += v[r];
        }
        if (total == 0.0f) throw EColumnError(kEmptyColumn);
        a.totals[c] = total;
        for (unsigned r = 0; r < rows; ++r) f[r] = v[r] / total;
        a.list[c] = c;
        a.where[c] = c;
        a.owner[c] = c;
    }
    float m = 0.0f;
    for (unsigned r = 0; r < rows; ++r) {
        float mx = 0.0f;
        for (unsigned c = 0; c < groups; ++c) mx = row_max(a.freqs[c * rows + r], mx);
        m += mx;
    }
    float score = lambda_of(m, groups);
    if (!supergroups.empty()) table.init_supergroups(supergroups);
    if (groups < 3) return score;

    // Pair distances.
    for (unsigned i = 0; i < groups; ++i) {
        const float* fi = a.freqs + static_cast<std::size_t>(i) * rows;
        float* di = a.dist + static_cast<std::size_t>(i) * groups;
        for (unsigned j = i + 1; j < groups; ++j) {
            const float* fj = a.freqs + static_cast<std::size_t>(j) * rows;
            float pair = 0.0f;
            for (unsigned r = 0; r < rows; ++r) pair += row_max(fj[r], row_max(fi[r], 0.0f));
            di[j] = list_lambda(pair, 2);
        }
    }
    unsigned k = groups;
    for (unsigned i = 0; i < k; ++i) scan_row(a, groups, k, i);
    unsigned h, l;
    float dmin = closest_listed(a, k, h, l);

    while (k > 2) {
        const unsigned sh = a.list[h], sl = a.list[l];
        const float w = a.totals[sh] / (a.totals[sh] + a.totals[sl]);

        // Average linkage weighted by the cluster totals (sh < sl, and so for the others).
        for (unsigned p = 0; p < k; ++p) {
            if (p == h || p == l) continue;
            const unsigned s = a.list[p];
            const float e = s < sl ? a.dist[s * groups + sl] : a.dist[sl * groups + s];
            float& d = s < sh ? a.dist[s * groups + sh] : a.dist[sh * groups + s];
            d = (1.0f - w) * e + w * d;
        }

        // Merge cluster l into h, as Column::operator+= does.
        float* vh = a.values + static_cast<std::size_t>(sh) * rows;
        const float* vl = a.values + static_cast<std::size_t>(sl) * rows;
        float total = a.totals[sh];
        for (unsigned r = 0; r < rows; ++r) {
            vh[r] += vl[r];
            total += vl[r];
        }
        a.totals[sh] = total;
        for (unsigned c = 0; c < groups; ++c)
            if (a.owner[c] == sl) a.owner[c] = sh;
        for (unsigned p = l; p + 1 < k; ++p) {
            a.list[p] = a.list[p + 1];
            a.where[a.list[p]] = p;
        }
        --k;

        // Row minima: rows before h saw their distance to h change and lost l; rows between h
        // and l lost l; row h changed throughout; rows after l are untouched.
        for (unsigned p = 0; p < h; ++p) {
            const unsigned s = a.list[p];
            const unsigned arg = a.row_arg[s];
            if (arg == sh || arg == sl || a.dist[s * groups + sh] <= a.row_min[s])
                scan_row(a, groups, k, p);
        }
        scan_row(a, groups, k, h);
        for (unsigned p = h + 1; p < l; ++p)
            if (a.row_arg[a.list[p]] == sl) scan_row(a, groups, k, p);

        // Level score: the column-list operator on the k clusters.
        if (total == 0.0f) throw EColumnError(kEmptyColumn);
        float* fh = a.freqs + static_cast<std::size_t>(sh) * rows;
        for (unsigned r = 0; r < rows; ++r) fh[r] = vh[r] / total;
        m = 0.0f;
        for (unsigned r = 0; r < rows; ++r) {
            float mx = 0.0f;
            for (unsigned p = 0; p < k; ++p) mx = row_max(a.freqs[a.list[p] * rows + r], mx);
            m += mx;
        }
        const float level = (1.0f - dmin) * list_lambda(m, k);
        if (level > score) {
            score = level;
            if (!supergroups.empty()) {
                for (unsigned p = 0; p < k; ++p)
                    for (unsigned c = 0; c < groups; ++c) {
                        const unsigned g = table.col_label(c);
                        if (a.owner[c] == a.list[p] && g < supergroups.size())
                            supergroups[g] = static_cast<int>(p);
                    }
            }
        }
        dmin = closest_listed(a, k, h, l);
    }
    return score;
}

// Runs lambda_max_tree on stack arrays, or on heap storage for a large table.
float lambda_max_tree(const ColumnTable& table, std::vector<int>& supergroups) {
    const unsigned rows = table.rows();
    const unsigned groups = table.cols();
    if (rows <= kStackRows && groups <= kStackGroups) {
        float values[kStackGroups * kStackRows], freqs[kStackGroups * kStackRows];
        float totals[kStackGroups], dist[kStackGroups * kStackGroups], row_min[kStackGroups];
        unsigned row_arg[kStackGroups], list[kStackGroups], where[kStackGroups],
            owner[kStackGroups];
        return lambda_max_tree(table, supergroups,
                               {values, freqs, totals, dist, row_min, row_arg, list, where, owner});
    }
    std::vector<float> floats;
    std::vector<unsigned> indices;
    const std::size_t cells = static_cast<std::size_t>(rows) * groups;
    const std::size_t square = static_cast<std::size_t>(groups) * groups;
    floats.resize(2 * cells + square + 2 * static_cast<std::size_t>(groups));
    indices.resize(4 * static_cast<std::size_t>(groups));
    float* f = floats.data();
    unsigned* u = indices.data();
    return lambda_max_tree(
        table, supergroups,
        {f, f + cells, f + 2 * cells, f + 2 * cells + groups, f + 2 * cells + groups + square, u,
         u + groups, u + 2 * groups, u + 3 * groups});
}

}  // namespace

float tree_lambda_max(const ColumnTable& table, const MLambdaMax&, std::vector<int>& supergroups) {
    if (table.rows() < 2 || table.cols() < 2) return 0.0f;
    return lambda_max_tree(table, supergroups);
}
