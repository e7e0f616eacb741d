#pragma once
// A scratch folder of the running test process, so that tests running in parallel never share files.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

inline std::string scratch_dir() {
    static const std::string dir = [] {
        std::string d = ::testing::TempDir() + "marquon_test_" + std::to_string(::getpid()) + "/";
        ::mkdir(d.c_str(), 0700);
        return d;
    }();
    return dir;
}
