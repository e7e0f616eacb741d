#pragma once
// Shared fixtures of the reaction tests.
#include "nemtor/TNemtor.h"

namespace reaction_test {

// The shipped energy model, loaded once per test process.
inline const NearestNeighbour::TNemtor& shared_model() {
    static const NearestNeighbour::TNemtor model(VELTRANE_DATA_DIR);
    return model;
}

// A perfect-match 25-mer in the aligned convention (strand 2 equal to strand 1).
inline const char* perfect25() { return "gcatgcgtacgttagcctagcaagt"; }

}  // namespace reaction_test
