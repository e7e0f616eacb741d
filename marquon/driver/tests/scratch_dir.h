#pragma once
// Scratch files of the program tests: a folder of the running test process, so that tests running
// in parallel never share files, and whole-file reads of what the program wrote.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

// The scratch folder of this test process, with a trailing '/'.
inline std::string scratch_dir() {
    static const std::string dir = [] {
        std::string d = ::testing::TempDir() + "marquon_test_" + std::to_string(::getpid()) + "/";
        ::mkdir(d.c_str(), 0700);
        return d;
    }();
    return dir;
}

// The whole content of a file, byte for byte; empty when it cannot be read.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes a file in the scratch folder and returns its path.
inline std::string scratch_file(const std::string& name, const std::string& text) {
    const std::string path = scratch_dir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}
