#pragma once
// Shared fixtures of the COM-surface tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "nemtor/TNemtor.h"

namespace com_test {

// A fresh registry store for this test process, set in VELTRANE_REGISTRY.
inline std::string use_temp_registry(const std::string& tag) {
    const std::string path = ::testing::TempDir() + "veltrane_registry_" + tag + "_" +
                             std::to_string(static_cast<long>(getpid()));
    std::remove(path.c_str());
    std::remove((path + ".lock").c_str());
    setenv("VELTRANE_REGISTRY", path.c_str(), 1);
    // Removed again when this process ends (not when a death-test child does).
    static struct Cleanup {
        std::vector<std::string> paths;
        pid_t owner = getpid();
        ~Cleanup() {
            if (getpid() != owner) return;
            for (const std::string& p : paths) {
                std::remove(p.c_str());
                std::remove((p + ".lock").c_str());
            }
        }
    } cleanup;
    cleanup.paths.push_back(path);
    return path;
}

// The shipped energy model, loaded once per test process.
inline const NearestNeighbour::TNemtor& shared_model() {
    static const NearestNeighbour::TNemtor model(VELTRANE_DATA_DIR);
    return model;
}

// A perfect-match 25-mer in the aligned convention (strand 2 equal to strand 1).
inline const char* perfect25() { return "gcatgcgtacgttagcctagcaagt"; }

}  // namespace com_test
