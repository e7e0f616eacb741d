#pragma once
// The program's random numbers and the random tables of fixed margins they fill.

#include <cstdint>
#include <vector>

// 15-bit linear congruential generator: x = x*214013 + 2531011 (mod 2^32), draw (x>>16) & 32767.
// Values are computed ahead in batches; the sequence drawn is exactly the serial one.
class TRandom15 {
  public:
    // Largest value a draw can return.
    static constexpr int kMax = 32767;
    // Number of values computed ahead, and the most a reservation can hold.
    static constexpr unsigned kAhead = 8192;

    // A generator in the default state x = 1 (never seeded by the program).
    TRandom15() = default;

    // Next value, 0 to kMax.
    int next() {
        if (pos_ == end_) refill();
        return ahead_[pos_++];
    }
    // Generator state x after the last value drawn.
    std::uint32_t state() const;
    // Restarts the sequence from state x (the first draw then advances x once).
    void set_state(std::uint32_t x);

    // Pointer to at least n (at most kAhead) coming values, to be read in order and handed back
    // with `consume`; null when n exceeds kAhead.
    const std::uint16_t* reserve(unsigned n);
    // Marks the values before `end` (from the last reservation) as drawn.
    void consume(const std::uint16_t* end) { pos_ = static_cast<unsigned>(end - ahead_); }

  private:
    void refill();

    std::uint16_t ahead_[kAhead] = {};
    std::uint32_t last_ = 1;  // state before ahead_[0]
    unsigned pos_ = 0;
    unsigned end_ = 0;
};

// A source of random tables with a column's exact margins: the null distribution the p-values
// are measured against. The run owns one and hands it to the column loop; a sampler holds its
// generator and its workspace, so two samplers never share state.
class ITableSampler {
  public:
    virtual ~ITableSampler() = default;
    // Called before the random tables of the column at 0-based alignment index `column`.
    virtual void start_column(unsigned column) = 0;
    // Fills rows x cols row-major cells (resized when short) with random integer counts having
    // exactly the given margins; EFatalError for an empty shape or margins of unequal totals.
    virtual void fill(unsigned rows, unsigned cols, const int* row_margins, const int* col_margins,
                      std::vector<float>& cells) = 0;
};

// The program's own null: `RandMatrix` on one TRandom15 stream that runs on across all columns
// and samples of a run (so start_column changes nothing). Each step draws a row uniformly among
// the rows with remaining count, then a column likewise.
class TUniformSampler : public ITableSampler {
  public:
    // A sampler whose stream starts from the generator's default state.
    TUniformSampler() = default;

    // Nothing: the stream is shared by every column.
    void start_column(unsigned) override {}
    // One random table by the uniform draw pattern (RandMatrix).
    void fill(unsigned rows, unsigned cols, const int* row_margins, const int* col_margins,
              std::vector<float>& cells) override;
    // The stream the tables are drawn from.
    TRandom15& random() { return random_; }

  private:
    TRandom15 random_;
    std::vector<int> left_;         // remaining count per active row, then per active column
    std::vector<unsigned> offset_;  // cell offset per active row, then per active column
    std::vector<unsigned> counts_;  // integer cells being filled
    std::vector<std::vector<std::uint8_t>> remainders_;  // per divisor: every value's remainder
};
