#include "statistics/random.h"

#include <cstddef>
#include <cstdint>

#include "common/errors.h"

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

// Magic numbers of the divisors 1 to kSmallDivisors, the sizes of the active lists met in practice.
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
        if (--left[e] == 0) {
            for (unsigned i = e + 1; i < size; ++i) {
                left[i - 1] = left[i];
                offset[i - 1] = offset[i];
            }
            --size;
            mod.set(size > 0 ? size : 1);
        }
        return off;
    }
};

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

template <typename Source>
void fill_counts(Source& source, ActiveList& rows, ActiveList& cols, long long total,
                 unsigned* counts) {
    for (long long step = 0; step < total; ++step) {
        const unsigned r = rows.pick(source);
        const unsigned c = cols.pick(source);
        ++counts[r + c];
    }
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

void TRandom15::refill() {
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
        fill_counts(source, active_rows, active_cols, total, counts);
        g.consume(source.p);
    } else {
        SingleValues source{g};
        fill_counts(source, active_rows, active_cols, total, counts);
    }
    for (std::size_t i = 0; i < n_cells; ++i) cells[i] = static_cast<float>(counts[i]);
}
