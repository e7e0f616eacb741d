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

// The run's one random stream, shared by all columns and samples.
TRandom15& run_random();

// Fills rows x cols cells with random integer counts having exactly the given row and column
// margins: each step draws a row uniformly among rows with remaining count, then a column.
void RandMatrix(unsigned rows, unsigned cols, const int* row_margins, const int* col_margins,
                std::vector<float>& cells);
