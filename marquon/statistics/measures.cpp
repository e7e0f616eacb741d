#include "statistics/measures.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Packed triangular index of the pair i < j.
inline std::size_t tri(unsigned i, unsigned j) {
    return i + static_cast<std::size_t>(j) * (j + 1) / 2;
}

// Distance between clusters a and b (either order) in a packed triangular array.
inline float& dist(std::vector<float>& d, unsigned a, unsigned b) {
    return a < b ? d[tri(a, b)] : d[tri(b, a)];
}

// The two-entry list through which the pair operators call the column-list operators.
std::vector<Column*>& pair_list(const Column& a, const Column& b) {
    thread_local std::vector<Column*> list(2);
    // The column-list operators only read the columns.
    list[0] = const_cast<Column*>(&a);
    list[1] = const_cast<Column*>(&b);
    return list;
}

// Rows of a column list: those of its first column; every column must have as many.
unsigned list_rows(const std::vector<Column*>& columns, const char* who) {
    const int rows = columns.front()->size();
    for (const Column* column : columns)
        if (column->size() != rows)
            throw EColumnError(std::string(who) + ": Columns of unequal lengths!");
    return static_cast<unsigned>(rows);
}

}  // namespace

// ---- mutual information ----

float MMutInfo::operator()(unsigned rows, unsigned cols, const std::vector<float>& cells) const {
    thread_local std::vector<float> sums;  // row sums, then column sums; later their logarithms
    sums.assign(static_cast<std::size_t>(rows) + cols, 0.0f);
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
        row_sum[r] = std::log(row_sum[r]);
    }
    for (unsigned c = 0; c < cols; ++c) {
        if (col_sum[c] == 0.0f) throw EColumnError("MMutInfo::operator(): Empty column!");
        col_sum[c] = std::log(col_sum[c]);
    }

    const float log_total = std::log(total);
    float info = 0.0f;
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < cols; ++c) {
            const float x = cells[r * cols + c];
            info += x / total * (std::log(x) + log_total - row_sum[r] - col_sum[c]);
        }
    }
    return info;
}

float MMutInfo::operator()(const std::vector<Column*>& columns) const {
    if (columns.size() < 2)
        throw EColumnError("MMutInfo::operator(): Table has less than two columns!!");
    const unsigned rows = list_rows(columns, "MMutInfo::operator()");
    const unsigned cols = static_cast<unsigned>(columns.size());
    thread_local std::vector<float> cells;
    cells.resize(static_cast<std::size_t>(rows) * cols);
    for (unsigned c = 0; c < cols; ++c)
        for (unsigned r = 0; r < rows; ++r)
            cells[r * cols + c] = columns[c]->value(static_cast<int>(r));
    return (*this)(rows, cols, cells);
}

float MMutInfo::operator()(const Column& a, const Column& b) const {
    return (*this)(pair_list(a, b));
}

// ---- lambda-max ----

float MLambdaMax::operator()(unsigned rows, unsigned cols, const std::vector<float>& cells) const {
    // A single group leaves nothing to tell apart (and no denominator).
    if (cols < 2) throw EColumnError("MLambdaMax::operator(): Table has less than two columns!!");
    thread_local std::vector<float> maxima;  // per row, the largest conditional frequency
    maxima.assign(rows, 0.0f);
    for (unsigned c = 0; c < cols; ++c) {
        float sum = 0.0f;
        for (unsigned r = 0; r < rows; ++r) sum += cells[r * cols + c];
        if (sum == 0.0f) throw EColumnError("MLambdaMax::operator(): Empty column!");
        for (unsigned r = 0; r < rows; ++r) {
            const float f = cells[r * cols + c] / sum;
            if (f > maxima[r]) maxima[r] = f;
        }
    }
    float m = 0.0f;
    for (unsigned r = 0; r < rows; ++r) m += maxima[r];
    return (m - 1.0f) / static_cast<float>(cols - 1);
}

float MLambdaMax::operator()(const std::vector<Column*>& columns) const {
    if (columns.size() < 2)
        throw EColumnError("MLambdaMax::operator(): Table has less than two columns!!");
    const unsigned rows = list_rows(columns, "MLambdaMax::operator()");
    thread_local std::vector<float> maxima;
    maxima.assign(rows, 0.0f);
    for (const Column* column : columns) {
        const float total = column->total();
        if (total == 0.0f) throw EColumnError("MLambdaMax::operator(): Empty column!");
        for (unsigned r = 0; r < rows; ++r) {
            const float f = column->value(static_cast<int>(r)) / total;
            if (f > maxima[r]) maxima[r] = f;
        }
    }
    float m = 0.0f;
    for (unsigned r = 0; r < rows; ++r) m += maxima[r];
    if (m < 1.0f && 1.0f - m < 0.0000001) return 0.0f;  // rounding shortfall of identical columns
    return (m - 1.0f) / static_cast<float>(columns.size() - 1);
}

float MLambdaMax::operator()(const Column& a, const Column& b) const {
    return (*this)(pair_list(a, b));
}

// ---- tree lambda-max ----

namespace {

// Storage reused from call to call, so that a tree costs no allocation once warmed up.
struct TreeScratch {
    std::vector<std::unique_ptr<Column>> pool;  // column objects, reassigned per call
    std::vector<Column*> clusters;              // the current clusters, in group order
    std::vector<float> values;                  // one table column
    std::vector<float> dist, next_dist;         // packed triangular distance arrays
    std::vector<float> set_aside;               // distances to the cluster merged away
};

// The closest pair (h, l), h < l: the first strictly smallest distance in scan order.
float closest_pair(const std::vector<float>& d, unsigned k, unsigned& h, unsigned& l) {
    float dmin = 100000.0f;
    h = 0;
    l = 1;
    for (unsigned i = 0; i < k; ++i) {
        for (unsigned j = i + 1; j < k; ++j) {
            if (d[tri(i, j)] < dmin) {
                dmin = d[tri(i, j)];
                h = i;
                l = j;
            }
        }
    }
    return dmin;
}

float build_tree(const ColumnTable& table, const ITableMeasure& measure,
                 std::vector<int>& supergroups, float score, TreeScratch& s) {
    const unsigned groups = table.cols();
    while (s.pool.size() < groups) s.pool.push_back(std::make_unique<Column>(nullptr, 0, 0u));
    s.clusters.clear();
    for (unsigned c = 0; c < groups; ++c) {
        table.get_column(c, s.values);
        s.pool[c]->assign(s.values.data(), static_cast<int>(s.values.size()), table.col_label(c));
        s.clusters.push_back(s.pool[c].get());
    }
    std::vector<Column*>& list = s.clusters;
    unsigned k = groups;

    s.dist.resize(tri(0, k));
    for (unsigned i = 0; i < k; ++i)
        for (unsigned j = i + 1; j < k; ++j) s.dist[tri(i, j)] = measure(*list[i], *list[j]);
    unsigned h, l;
    float dmin = closest_pair(s.dist, k, h, l);

    while (k > 2) {
        const float w = list[h]->total() / (list[h]->total() + list[l]->total());

        // Carry the distances over to k-1 clusters, setting aside those to cluster l.
        const unsigned nk = k - 1;
        s.next_dist.resize(tri(0, nk));
        s.set_aside.resize(nk);
        for (unsigned j = 0; j < k; ++j) {
            if (j == l) continue;
            const unsigned nj = j > l ? j - 1 : j;
            for (unsigned i = 0; i < j; ++i) {
                if (i == l) continue;
                const unsigned ni = i > l ? i - 1 : i;
                s.next_dist[tri(ni, nj)] = s.dist[tri(i, j)];
            }
            s.set_aside[nj] = dist(s.dist, j, l);
        }

        *list[h] += *list[l];
        list.erase(list.begin() + l);
        k = nk;

        // Average linkage weighted by the cluster totals.
        for (unsigned m = 0; m < k; ++m) {
            if (m == h) continue;
            float& d = dist(s.next_dist, m, h);
            d = (1.0f - w) * s.set_aside[m] + w * d;
        }
        s.dist.swap(s.next_dist);

        const float level = (1.0f - dmin) * measure(list);
        if (level > score) {
            score = level;
            if (!supergroups.empty()) {
                for (unsigned m = 0; m < k; ++m)
                    for (unsigned g : list[m]->groups())
                        if (g < supergroups.size()) supergroups[g] = static_cast<int>(m);
            }
        }
        dmin = closest_pair(s.dist, k, h, l);
    }
    return score;
}

}  // namespace

float tree_lambda_max(const ColumnTable& table, const ITableMeasure& measure,
                      std::vector<int>& supergroups) {
    const unsigned rows = table.rows();
    const unsigned groups = table.cols();
    if (rows < 2 || groups < 2) return 0.0f;
    float score = measure(rows, groups, table.cells());
    if (!supergroups.empty()) table.init_supergroups(supergroups);
    if (groups < 3) return score;

    thread_local TreeScratch scratch;
    EColumnError caught;  // placeholder until a measure fails
    try {
        score = build_tree(table, measure, supergroups, score, scratch);
    } catch (const EColumnError& error) {
        caught = error;
    }
    scratch.clusters.clear();
    if (!caught.empty()) throw caught;
    return score;
}
