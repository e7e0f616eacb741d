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
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// A second name in the folder for the file at path (a hard link), so that it can be put back
// after the path has been replaced; empty when the file system or the system's rules refuse it.
std::string second_name(const std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder_of(path) + ".marquon-" + std::to_string(::getpid()) +
                                 "-old-" + std::to_string(attempt);
        if (::link(path.c_str(), name.c_str()) == 0) return name;
        if (errno != EEXIST) break;
    }
    return std::string();
}

// The whole content of the file at path into text; false when it cannot be read.
bool read_all(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// True when the system refuses to rename another file over target although its folder takes
// new files: a folder with the sticky bit (such as /tmp), where only the owner of the file or
// of the folder may replace it.
bool sticky_refuses(const std::string& target, const struct stat& st) {
    const std::string folder = folder_of(target);
    struct stat dir;
    if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0)
        return false;
    const uid_t me = ::geteuid();
    return me != 0 && st.st_uid != me && dir.st_uid != me;
}

}  // namespace

TOutputFile::TOutputFile(const std::string& path, const std::string& open_message,
                         const std::string& write_message)
    : path_(path), write_message_(write_message) {
    const auto refuse = [&](int error) {
        const std::string reason = failure_reason(error);
        throw EFatalError(open_message + path + (reason.empty() ? "" : " (" + reason + ")"));
    };
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        direct_ = true;
        errno = 0;
        file_.open(path, std::ios::out | std::ios::trunc);  // a device or a pipe
        if (!file_.is_open()) refuse(errno);
        return;
    }
    target_ = followed(path);
    // A name the folder cannot hold fails only at the rename: refuse it now.
    const std::string folder = folder_of(target_);
    const long name_max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (target_.size() >= PATH_MAX ||
        (name_max > 0 && target_.size() - folder.size() > static_cast<std::size_t>(name_max)))
        refuse(ENAMETOOLONG);
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    // A new file in the folder (created and removed at once), else the file itself.
    int error = 0;
    if (!exists || !sticky_refuses(target_, st)) {
        const TSignalsHeld held;
        std::string probe;
        const int fd = create_temporary(folder, exists ? &st : nullptr, probe);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return;
        }
        error = errno;
    }
    if (!exists) refuse(error);
    if (kernel_file(target_)) refuse(EACCES);
    const int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) refuse(errno);
    ::close(fd);
    in_place_ = true;
}

TOutputFile::~TOutputFile() {
    discard();
    finish();
}

void TOutputFile::write_failed(int error) const {
    const std::string reason = failure_reason(error);
    throw EFatalError(write_message_ + path_ + (reason.empty() ? "" : " (" + reason + ")"));
}

void TOutputFile::close() {
    if (!direct_ || !file_.is_open()) return;
    errno = 0;
    file_.flush();
    const bool written = static_cast<bool>(file_);
    const int error = errno;
    file_.close();
    if (!written || !file_) write_failed(written ? errno : error);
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
    if (!write_all(fd, text_.str())) write_failed(errno);
}

bool TOutputFile::keep_old() {
    if (direct_) return true;
    struct stat st;
    existed_ = ::stat(target_.c_str(), &st) == 0;
    if (!existed_) return true;
    if (in_place_) return kept_text_ = read_all(target_, old_text_);
    if (backup_.empty()) backup_ = second_name(target_);
    return !backup_.empty();
}

void TOutputFile::restore() {
    if (direct_ || !replaced_) return;
    replaced_ = false;
    if (!existed_) {
        ::unlink(target_.c_str());
    } else if (in_place_) {
        const int fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (kept_text_ && fd >= 0) (void)write_all(fd, old_text_);
    } else if (!backup_.empty() && std::rename(backup_.c_str(), target_.c_str()) == 0) {
        backup_.clear();
    }
}

void TOutputFile::finish() {
    if (!backup_.empty()) ::unlink(backup_.c_str());
    backup_.clear();
    old_text_.clear();
    replaced_ = false;
}

void TOutputFile::commit() {
    prepare();
    if (direct_) return;
    if (in_place_) {
        const int fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) write_failed(errno);
        replaced_ = true;  // truncated: from here on the old text is to be put back
        if (!write_all(fd, text_.str())) write_failed(errno);
        return;
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) write_failed(errno);
    replaced_ = true;
    temporary_.clear();
}

void TOutputFile::discard() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

void commit_outputs(const std::vector<TOutputFile*>& files) {
    const TSignalsHeld held;
    std::vector<TOutputFile*> order, last;  // files that can be put back first
    std::vector<TOutputFile*> replaced;
    try {
        for (TOutputFile* file : files) file->prepare();
        for (TOutputFile* file : files) (file->keep_old() ? order : last).push_back(file);
        order.insert(order.end(), last.begin(), last.end());
        for (TOutputFile* file : order) {
            replaced.push_back(file);
            file->commit();
        }
    } catch (...) {
        for (auto file = replaced.rbegin(); file != replaced.rend(); ++file) (*file)->restore();
        for (TOutputFile* file : files) {
            file->discard();
            file->finish();
        }
        throw;
    }
    for (TOutputFile* file : files) file->finish();
}

TOutputFile& TOutputSet::add(const std::string& path, const std::string& open_message,
                             const std::string& write_message) {
    files_.push_back(std::make_unique<TOutputFile>(path, open_message, write_message));
    return *files_.back();
}

void TOutputSet::commit() {
    std::vector<TOutputFile*> files;
    for (const std::unique_ptr<TOutputFile>& file : files_) files.push_back(file.get());
    commit_outputs(files);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool character_device(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool same_output(const std::string& a, const std::string& b) {
    if (character_device(a) || character_device(b)) return false;
    return same_file(a, b) || canonical_output(a) == canonical_output(b);
}
