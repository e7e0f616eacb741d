#pragma once
// Shared fixtures of the COM-surface tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "nemtor/TNemtor.h"
#include "platform/platform.h"
#include "veltrane/client.h"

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

// Sets one key of the registry store the way the library writes it (one change of its own).
inline int set_registry_value(const std::string& key, const std::string& value) {
    Platform::TRegChange change;
    change.set.emplace_back(key, value);
    return Platform::reg_apply(change, nullptr);
}

// The built libveltrane.so loaded as a client loads it, over a fresh registry store
// named after the running test (not registered yet).
class LoadedLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        registry =
            use_temp_registry(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string error;
        ASSERT_TRUE(lib.open(VELTRANE_LIBRARY_PATH, error)) << error;
    }
    // Registers the library; it reports success in its information message.
    void register_library() {
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(lib.register_server(), S_OK);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "[info] Veltrane API Library.1: Veltrane Server registered!\n");
    }

    std::string registry;  // path of the store
    veltrane::client::TLibrary lib;
};

// The shipped energy model, loaded once per test process.
inline const NearestNeighbour::TNemtor& shared_model() {
    static const NearestNeighbour::TNemtor model(VELTRANE_DATA_DIR);
    return model;
}

// A perfect-match 25-mer in the aligned convention (strand 2 equal to strand 1).
inline const char* perfect25() { return "gcatgcgtacgttagcctagcaagt"; }

}  // namespace com_test
