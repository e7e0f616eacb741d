#pragma once
// An aligned pair of strands as the lookups, the scoring and the realignment read them: the
// columns with a NUL before the first and after the last, since they look one letter beyond
// each end.
#include <cstddef>
#include <string>
#include <string_view>

#include "nemtor/TNemtor.h"

namespace NearestNeighbour {

class TPaddedStrands {
  public:
    // No columns.
    TPaddedStrands() : TPaddedStrands(0) {}
    // n columns of NUL on both strands, to be written through s1() and s2().
    explicit TPaddedStrands(std::size_t n) : a_(n + 2, '\0'), b_(n + 2, '\0') {}
    // Copies of two strands; the shorter is filled with NUL to the length of the longer.
    TPaddedStrands(std::string_view s1, std::string_view s2)
        : TPaddedStrands(s1.size() > s2.size() ? s1.size() : s2.size()) {
        a_.replace(1, s1.size(), s1);
        b_.replace(1, s2.size(), s2);
    }

    int columns() const { return static_cast<int>(a_.size()) - 2; }  // number of columns
    const char* s1() const { return a_.data() + 1; }                 // column 0 of strand 1
    const char* s2() const { return b_.data() + 1; }                 // column 0 of strand 2
    char* s1() { return &a_[1]; }                                    // writable strand 1
    char* s2() { return &b_[1]; }                                    // writable strand 2
    TStrands strands() const { return TStrands{s1(), s2()}; }  // both, as the model reads them
    std::string_view text1() const { return {s1(), a_.size() - 2}; }  // strand 1 without the NULs
    std::string_view text2() const { return {s2(), b_.size() - 2}; }  // strand 2 without the NULs
    void resize(std::size_t n) {  // n columns (the first ones kept, new ones NUL), NUL after them
        a_.resize(n + 1);
        a_.push_back('\0');
        b_.resize(n + 1);
        b_.push_back('\0');
    }
    void swap(TPaddedStrands& o) noexcept {  // exchanges the contents
        a_.swap(o.a_);
        b_.swap(o.b_);
    }

  private:
    std::string a_, b_;  // NUL, the columns, NUL
};

}  // namespace NearestNeighbour
