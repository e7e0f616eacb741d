#pragma once
// Test helpers shared by the energy-model tests: aligned strands as the lookups and the
// scoring read them, flag bits, and the shipped data directory.
#include <cstdlib>
#include <string>

#include "nemtor/TNemtor.h"
#include "nemtor/padded_strands.h"

namespace nemtor_test {

// Two aligned strands with a NUL before and after, as the lookups and the scoring read them.
class Duplex : public NearestNeighbour::TPaddedStrands {
  public:
    Duplex(const std::string& s1, const std::string& s2) : TPaddedStrands(s1, s2) {}
    int n() const { return columns(); }
};

// The flag word bit of code k.
constexpr int bit(int k) { return 1 << k; }

// The shipped mfold data directory: under MV_TEST_DATA when set, else where CMake put it.
inline std::string shipped_data_dir() {
    if (const char* root = std::getenv("MV_TEST_DATA"))
        return std::string(root) + "/veltrane/data/mfold";
    return VELTRANE_TEST_DATA_DIR;
}

}  // namespace nemtor_test
