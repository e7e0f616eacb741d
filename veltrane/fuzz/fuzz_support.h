#pragma once
// Helpers of the veltrane fuzz targets: a scratch file the readers can open by name, and the
// check that turns a broken property into a finding.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace veltrane_fuzz {

// A file in a fresh temporary folder, rewritten with each input (the readers open files by name).
class TScratchFile {
  public:
    // name: the file name inside the folder.
    explicit TScratchFile(const std::string& name) {
        // In memory (/dev/shm) where there is such a folder: a disk write per input is slow.
        char shm[] = "/dev/shm/veltrane_fuzz_XXXXXX";
        char tmp[] = "/tmp/veltrane_fuzz_XXXXXX";
        const char* dir = mkdtemp(shm);
        if (dir == nullptr) dir = mkdtemp(tmp);
        if (dir == nullptr) std::abort();
        dir_ = dir;
        path_ = dir_ + "/" + name;
    }
    ~TScratchFile() {
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;
    // Replaces the file's contents.
    void write(const unsigned char* data, std::size_t size) const {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (f == nullptr) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
        if (std::fclose(f) != 0) std::abort();
    }
    const std::string& path() const { return path_; }  // the file's path

  private:
    std::string dir_, path_;
};

// A property every input must keep: its failure is a finding (the message names it).
inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

#ifdef VELTRANE_DATA_DIR
// The shipped data directory: $MV_TEST_DATA/veltrane/data/mfold when set, else the source tree's.
inline std::string data_directory() {
    if (const char* root = std::getenv("MV_TEST_DATA"))
        return std::string(root) + "/veltrane/data/mfold";
    return VELTRANE_DATA_DIR;
}
#endif

}  // namespace veltrane_fuzz
