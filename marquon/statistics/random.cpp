#include "statistics/random.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/errors.h"

// The batch of values ahead is one independent multiply-add per value: built twice where the
// machine may have AVX2 (eight values an instruction), the fitting copy chosen when loaded.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define MQ_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MQ_WIDE_CLONES
#endif

namespace {

constexpr std::uint32_t kMul = 214013u;
constexpr std::uint32_t kAdd = 2531011u;

// x after k+1 steps from x0 is mul[k]*x0 + add[k] (mod 2^32): a batch has no serial chain.
struct JumpTable {
    std::uint32_t mul[TRandom15::kAhead] = {};
    std::uint32_t add[TRandom15::kAhead] = {};
    constexpr JumpTable() {
        std::uint32_t m = 1, c = 0;
        for (unsigned k = 0; k < TRandom15::kAhead; ++k) {
            m *= kMul;
            c = c * kMul + kAdd;
            mul[k] = m;
            add[k] = c;
        }
    }
};
constexpr JumpTable kJump;

// Remainder of a draw (below 2^15) by a divisor, by one multiplication:
// floor(a*ceil(2^47/d) / 2^47) = floor(a/d) whenever a*d < 2^47.
constexpr std::uint64_t mod_magic(std::uint32_t d) {
    return ((std::uint64_t{1} << 47) - 1) / d + 1;
}

// Magic numbers of the divisors 1 to kSmallDivisors. A list resets its divisor whenever it
// shrinks, though the division is only used for lists longer than the remainder tables reach
// (and the other side of such a table), so the common sizes are looked up, not divided.
constexpr unsigned kSmallDivisors = 128;
struct MagicTable {
    std::uint64_t magic[kSmallDivisors + 1] = {};
    constexpr MagicTable() {
        for (std::uint32_t d = 1; d <= kSmallDivisors; ++d) magic[d] = mod_magic(d);
    }
};
constexpr MagicTable kMagic;

struct FastMod {
    std::uint64_t magic = 0;
    std::uint32_t d = 1;
    void set(std::uint32_t divisor) {
        d = divisor;
        magic = divisor <= kSmallDivisors ? kMagic.magic[divisor] : mod_magic(divisor);
    }
    std::uint32_t operator()(std::uint32_t a) const {
        const auto q = static_cast<std::uint32_t>((a * magic) >> 47);
        return a - q * d;
    }
};

// An active list (rows or columns with remaining count): per place, the remaining count and
// the index's offset into the cells. Removal shifts the later places down by one.
struct ActiveList {
    int* left;
    unsigned* offset;
    unsigned size;
    FastMod mod;

    void init(const int* margins, unsigned n, unsigned stride) {
        size = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (margins[i] <= 0) continue;
            left[size] = margins[i];
            offset[size] = i * stride;
            ++size;
        }
        mod.set(size > 0 ? size : 1);
    }
    // Draws a place (a value is taken only when at least two are active); returns its offset.
    template <typename Source>
    unsigned pick(Source& source) {
        unsigned e = 0;
        if (size >= 2) e = mod(source.next());
        const unsigned off = offset[e];
        if (--left[e] == 0) remove(e);
        return off;
    }
    // Drops the emptied place e, shifting the later places down by one.
    void remove(unsigned e) {
        for (unsigned i = e + 1; i < size; ++i) {
            left[i - 1] = left[i];
            offset[i - 1] = offset[i];
        }
        --size;
        mod.set(size > 0 ? size : 1);
    }
};

// Remainders by a divisor from 2 to kTableDivisors of every value a draw can take, one byte each,
// made on first use: one load in place of a division in the draw loops.
constexpr unsigned kTableDivisors = 256;
const std::uint8_t* make_remainders(std::vector<std::vector<std::uint8_t>>& tables, unsigned d) {
    if (tables.size() <= d) tables.resize(d + 1);
    std::vector<std::uint8_t>& table = tables[d];
    table.resize(TRandom15::kMax + 1);
    for (unsigned v = 0; v < table.size(); ++v) table[v] = static_cast<std::uint8_t>(v % d);
    return table.data();
}
inline const std::uint8_t* remainders(std::vector<std::vector<std::uint8_t>>& tables, unsigned d) {
    if (d < tables.size() && !tables[d].empty()) return tables[d].data();
    return make_remainders(tables, d);
}

// Values from a reservation: no bounds checks inside the loop.
struct ReservedValues {
    const std::uint16_t* p;
    std::uint32_t next() { return *p++; }
};

// Values one by one, for tables too large for one reservation.
struct SingleValues {
    TRandom15& g;
    std::uint32_t next() { return static_cast<std::uint32_t>(g.next()); }
};

// Remainder table of the list's current size, or null when the list is too long for one.
const std::uint8_t* remainders_of(std::vector<std::vector<std::uint8_t>>& tables,
                                  const ActiveList& list) {
    return list.size >= 2 && list.size <= kTableDivisors ? remainders(tables, list.size) : nullptr;
}

// Takes the draws of this list until one place is left, without recording where they fell.
template <typename Source>
void drain(Source& source, ActiveList& list, std::vector<std::vector<std::uint8_t>>& tables) {
    while (list.size >= 2) {
        const std::uint8_t* mod = remainders_of(tables, list);
        if (mod == nullptr) {
            list.pick(source);
            continue;
        }
        int* left = list.left;
        unsigned e;
        do {
            e = mod[source.next()];
        } while (--left[e] != 0);
        list.remove(e);
    }
}

// Each step draws a row, then a column, among those with remaining count. Once one side has a
// single place left, every remaining count of the other side falls into its cells whatever is
// drawn; the draws still taken are the other side's, which `drain` consumes.
template <typename Source>
void fill_counts(Source& source, ActiveList& rows, ActiveList& cols, unsigned* counts,
                 std::vector<std::vector<std::uint8_t>>& tables) {
    while (rows.size >= 2 && cols.size >= 2) {
        const std::uint8_t* row_mod = remainders_of(tables, rows);
        const std::uint8_t* col_mod = remainders_of(tables, cols);
        if (row_mod == nullptr || col_mod == nullptr) {
            const unsigned r = rows.pick(source);
            const unsigned c = cols.pick(source);
            ++counts[r + c];
            continue;
        }
        // Steps until a row or a column runs out; both lists keep their sizes meanwhile.
        int* row_left = rows.left;
        int* col_left = cols.left;
        const unsigned* row_offset = rows.offset;
        const unsigned* col_offset = cols.offset;
        unsigned r, c;
        bool row_out, col_out;
        do {
            r = row_mod[source.next()];
            c = col_mod[source.next()];
            ++counts[row_offset[r] + col_offset[c]];
            row_out = --row_left[r] == 0;
            col_out = --col_left[c] == 0;
        } while (!(row_out | col_out));
        if (row_out) rows.remove(r);
        if (col_out) cols.remove(c);
    }
    if (rows.size == 0) return;  // every count placed (the columns are empty too)
    ActiveList& single = rows.size == 1 ? rows : cols;
    ActiveList& other = rows.size == 1 ? cols : rows;
    for (unsigned i = 0; i < other.size; ++i)
        counts[single.offset[0] + other.offset[i]] += static_cast<unsigned>(other.left[i]);
    drain(source, other, tables);
}

}  // namespace

std::uint32_t TRandom15::state() const {
    return pos_ == 0 ? last_ : kJump.mul[pos_ - 1] * last_ + kJump.add[pos_ - 1];
}

void TRandom15::set_state(std::uint32_t x) {
    last_ = x;
    pos_ = 0;
    end_ = 0;
}

MQ_WIDE_CLONES void TRandom15::refill() {
    const std::uint32_t x = state();
    for (unsigned k = 0; k < kAhead; ++k)
        ahead_[k] = static_cast<std::uint16_t>(((kJump.mul[k] * x + kJump.add[k]) >> 16) & 0x7fffu);
    last_ = x;
    pos_ = 0;
    end_ = kAhead;
}

const std::uint16_t* TRandom15::reserve(unsigned n) {
    if (n > kAhead) return nullptr;
    if (end_ - pos_ < n) refill();  // restarts the batch at the current state
    return ahead_ + pos_;
}

void TUniformSampler::fill(unsigned rows, unsigned cols, const int* row_margins,
                           const int* col_margins, std::vector<float>& cells) {
    if (rows == 0 || cols == 0) throw EFatalError("\nError RandMatrix(): zero matrix!");
    const std::size_t n_cells = std::size_t{rows} * cols;
    if (cells.size() < n_cells) cells.resize(n_cells);
    if (rows == 1) {
        for (unsigned c = 0; c < cols; ++c) cells[c] = static_cast<float>(col_margins[c]);
        return;
    }
    if (cols == 1) {
        for (unsigned r = 0; r < rows; ++r) cells[r] = static_cast<float>(row_margins[r]);
        return;
    }

    long long total = 0;
    long long col_total = 0;
    for (unsigned r = 0; r < rows; ++r) total += row_margins[r];
    for (unsigned c = 0; c < cols; ++c) col_total += col_margins[c];
    if (total != col_total) throw EFatalError("\nError RandMatrix(): margins of unequal totals!");

    if (left_.size() < std::size_t{rows} + cols) {
        left_.resize(std::size_t{rows} + cols);
        offset_.resize(std::size_t{rows} + cols);
    }
    if (counts_.size() < n_cells) counts_.resize(n_cells);
    ActiveList active_rows{left_.data(), offset_.data(), 0, {}};
    ActiveList active_cols{left_.data() + rows, offset_.data() + rows, 0, {}};
    active_rows.init(row_margins, rows, cols);
    active_cols.init(col_margins, cols, 1);
    unsigned* counts = counts_.data();
    for (std::size_t i = 0; i < n_cells; ++i) counts[i] = 0;

    TRandom15& g = random_;
    const std::uint16_t* reserved =
        total <= TRandom15::kAhead / 2 ? g.reserve(static_cast<unsigned>(2 * total)) : nullptr;
    if (reserved != nullptr) {
        ReservedValues source{reserved};
        fill_counts(source, active_rows, active_cols, counts, remainders_);
        g.consume(source.p);
    } else {
        SingleValues source{g};
        fill_counts(source, active_rows, active_cols, counts, remainders_);
    }
    for (std::size_t i = 0; i < n_cells; ++i) cells[i] = static_cast<float>(counts[i]);
}
