#include "driver/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The path with symbolic links at its end followed (at most 40 of them, as the system does);
// the last one may name a file that does not exist yet.
std::string followed(std::string path) {
    for (int step = 0; step < 40; ++step) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1,
                           '\0');
        const ssize_t n = ::readlink(path.c_str(), &target[0], target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) break;
        target.resize(static_cast<std::size_t>(n));
        path = target[0] == '/' ? target : folder_of(path) + target;
    }
    return path;
}

// The followed path as its resolved folder and name, or the followed text when the folder
// cannot be resolved.
std::string canonical_output(const std::string& path) {
    const std::string target = followed(path);
    const std::string folder = folder_of(target);
    char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (real == nullptr) return target;
    std::string result(real);
    std::free(real);
    return result + "/" + target.substr(folder.size());
}

// Holds back the signals that end a process (interrupt, termination, hang-up, a closed pipe)
// while it lives; they are delivered when it ends.
class TSignalsHeld {
  public:
    TSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&held, s);
        ::sigprocmask(SIG_BLOCK, &held, &old_);
    }
    ~TSignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;

  private:
    sigset_t old_;
};

// Creates a fresh empty file in the folder with a short name (so that any name the folder can
// hold is written), with the permissions of the file it will replace when one exists; returns
// its descriptor and name, or -1.
int create_temporary(const std::string& folder, const struct stat* existing, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + ".marquon-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (existing != nullptr) (void)::fchmod(fd, existing->st_mode & 07777);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

// Writes all of text to the descriptor and closes it; false when a write or the close failed.
bool write_all(int fd, const std::string& text) {
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}

// True for a file of the kernel's own file systems (/proc, /sys): not a place for a report, even
// where the system lets it be opened for writing.
bool kernel_file(const std::string& path) {
    struct statfs fs;
    return ::statfs(path.c_str(), &fs) == 0 &&
           (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC);
}

}  // namespace

TOutputFile::TOutputFile(const std::string& path, const std::string& open_message,
                         const std::string& write_message)
    : path_(path), write_message_(write_message) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        direct_ = true;
        file_.open(path, std::ios::out | std::ios::trunc);  // a device or a pipe
        if (!file_.is_open()) throw EFatalError(open_message + path);
        return;
    }
    target_ = followed(path);
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    // A new file in the folder (created and removed at once), else the file itself.
    {
        const TSignalsHeld held;
        std::string probe;
        const int fd = create_temporary(folder_of(target_), exists ? &st : nullptr, probe);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return;
        }
    }
    const int fd =
        exists && !kernel_file(target_) ? ::open(target_.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    if (fd < 0) throw EFatalError(open_message + path);
    ::close(fd);
    in_place_ = true;
}

TOutputFile::~TOutputFile() { discard(); }

void TOutputFile::write_failed() const { throw EFatalError(write_message_ + path_); }

void TOutputFile::close() {
    if (!direct_ || !file_.is_open()) return;
    file_.flush();
    const bool written = static_cast<bool>(file_);
    file_.close();
    if (!written || !file_) write_failed();
}

void TOutputFile::prepare() {
    close();
    if (direct_ || in_place_ || !temporary_.empty()) return;
    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    const int fd = create_temporary(folder_of(target_), exists ? &st : nullptr, temporary_);
    if (fd < 0) {
        in_place_ = true;  // the folder no longer takes a new file
        return;
    }
    if (!write_all(fd, text_.str())) write_failed();
}

void TOutputFile::commit() {
    prepare();
    if (direct_) return;
    if (in_place_) {
        const int fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0 || !write_all(fd, text_.str())) write_failed();
        return;
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) write_failed();
    temporary_.clear();
}

void TOutputFile::discard() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

void commit_outputs(const std::vector<TOutputFile*>& files) {
    const TSignalsHeld held;
    try {
        for (TOutputFile* file : files) file->prepare();
        for (TOutputFile* file : files) file->commit();
    } catch (...) {
        for (TOutputFile* file : files) file->discard();
        throw;
    }
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool same_output(const std::string& a, const std::string& b) {
    struct stat st;
    for (const std::string* path : {&a, &b})
        if (::stat(path->c_str(), &st) == 0 && S_ISCHR(st.st_mode)) return false;
    return same_file(a, b) || canonical_output(a) == canonical_output(b);
}
