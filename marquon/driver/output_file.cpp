#include "driver/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/errors.h"

namespace {

// The folder part of a path with its trailing '/', or "" for a bare file name.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path with its symbolic links resolved when it exists, else the path itself.
std::string resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string result(real);
    std::free(real);
    return result;
}

// Creates a fresh empty file beside target, named after it, with the permissions a new file
// would get (or those of the file it will replace); returns its name, empty on failure.
std::string create_temporary(const std::string& target, const struct stat* existing) {
    const std::string base = folder_of(target) + "." + target.substr(folder_of(target).size()) +
                             ".tmp" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = base + (attempt == 0 ? "" : "-" + std::to_string(attempt));
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::string();
        }
        if (existing != nullptr) (void)::fchmod(fd, existing->st_mode & 07777);
        ::close(fd);
        return name;
    }
    return std::string();
}

}  // namespace

TOutputFile::TOutputFile(const std::string& path, const std::string& open_message,
                         const std::string& write_message)
    : path_(path), write_message_(write_message) {
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        file_.open(path, std::ios::out | std::ios::trunc);  // a device or a pipe: written directly
    } else {
        target_ = exists ? resolved(path) : path;
        temporary_ = create_temporary(target_, exists ? &st : nullptr);
        if (!temporary_.empty()) file_.open(temporary_, std::ios::out | std::ios::trunc);
    }
    if (!file_.is_open()) {
        if (!temporary_.empty()) std::remove(temporary_.c_str());
        temporary_.clear();
        throw EFatalError(open_message + path);
    }
}

TOutputFile::~TOutputFile() {
    if (!committed_ && !temporary_.empty()) {
        if (file_.is_open()) file_.close();
        std::remove(temporary_.c_str());
    }
}

void TOutputFile::close() {
    if (closed_) return;
    closed_ = true;
    file_.flush();
    const bool written = static_cast<bool>(file_);
    file_.close();
    if (!written || !file_) throw EFatalError(write_message_ + path_);
}

void TOutputFile::commit() {
    close();
    if (!temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw EFatalError(write_message_ + path_);
    committed_ = true;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
