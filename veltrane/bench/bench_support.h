#pragma once
// Shared by the benchmarks of the energy model: the shipped model, loaded once per run.
#include "nemtor/TNemtor.h"

// The energy model of the shipped "mfold" data directory.
inline const NearestNeighbour::TNemtor& shipped_model() {
    static const NearestNeighbour::TNemtor model(VELTRANE_BENCH_DATA_DIR);
    return model;
}
