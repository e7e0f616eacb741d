#pragma once
// Symmetric matrix stored as a lower triangle, addressed through a virtual index mapping.
#include <utility>
#include <vector>

#include "dgdh/TdGdH.h"
#include "dgdh/fatal.h"
#include "nemtor/coding.h"

namespace NearestNeighbour {

template <class T, class TIndex, unsigned size>
class TriMatrix {
  public:
    using TPair = std::pair<TIndex, TIndex>;

    TriMatrix() {
        if (size == 0)
            raise_fatal(
                "\nError template <class T,class TIndex,unsigned size> class TriMatrix: "
                "size must be nonzero value!");
        cells_.resize(size * (size + 1) / 2);
    }
    TriMatrix(const TriMatrix&) = default;             // copies every cell
    TriMatrix(TriMatrix&&) = default;                  // takes the cells over
    TriMatrix& operator=(const TriMatrix&) = default;  // copies every cell
    TriMatrix& operator=(TriMatrix&&) = default;       // takes the cells over
    // Maps a requested index pair to the pair actually addressed (first virtual slot).
    virtual TPair index(TIndex i, TIndex j) const = 0;
    // Frees the rows (second virtual slot).
    virtual ~TriMatrix() = default;

    // The element of row max(a, b), column min(a, b) for (a, b) = index(i, j).
    T& at(TIndex i, TIndex j) { return cells_[slot(i, j)]; }
    const T& at(TIndex i, TIndex j) const { return cells_[slot(i, j)]; }
    // True when index(i, j) stored the requested pair transposed (mapped a < b).
    bool transposed(TIndex i, TIndex j) const {
        const TPair p = index(i, j);
        return p.first < p.second;
    }
    // Sets every stored element to v.
    void fill(const T& v) {
        for (T& c : cells_) c = v;
    }

  private:
    std::size_t slot(TIndex i, TIndex j) const {
        const TPair p = index(i, j);
        const std::size_t r = p.first > p.second ? p.first : p.second;
        const std::size_t c = p.first > p.second ? p.second : p.first;
        return r * (r + 1) / 2 + c;
    }
    std::vector<T> cells_;
};

// Stacking table over pair indices: (p1, p2) -> (p1, reverse_pair(p2)), so a step and its
// strand-reversed twin share one cell.
class TStackMtx : public TriMatrix<float, int, 6> {
  public:
    TStackMtx() { fill(static_cast<float>(kUnset)); }
    TPair index(int i, int j) const override { return {i, reverse_pair(j)}; }
};

// Loop table over pair indices whose cells hold an array of n reals indexed by mismatch indices.
class TSimMtx : public TriMatrix<std::vector<float>, int, 6> {
  public:
    explicit TSimMtx(unsigned n) { fill(std::vector<float>(n, static_cast<float>(kUnset))); }
    TPair index(int i, int j) const override { return {i, reverse_pair(j)}; }
};

}  // namespace NearestNeighbour
