// File-backed registry of class keys; the file format is described in platform.h.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/platform.h"
#include "platform/registry_writer.h"
#include "veltrane/registry_store.h"

namespace Platform {

namespace {

namespace store = veltrane::registry;
using TRegStore = store::TStore;

// Reports a failure: appended to messages when given, else written on standard error.
void report(std::string* messages, const std::string& text) {
    // The leading line feed sets the message apart from any partial output before it. The tests
    // search for exactly this prefix followed by the store path.
    const std::string line = "\nError Platform::registry: " + text;
    if (messages != nullptr) {
        *messages += line;
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Loads the store; a missing file is an empty store. A damaged store is reported and refused.
int load(const std::string& path, TRegStore& reg, std::string* messages) {
    // Clearing first means the early ENOENT return yields an empty store rather than leftover
    // keys.
    reg.clear();
    std::string text;
    if (!store::read_text(path, text)) {
        // A missing file is an empty store. The first write then creates it, and queries on it
        // give REG_NOT_FOUND instead of an error.
        if (errno == ENOENT) return REG_OK;
        report(messages, "cannot read " + path + ": " + std::strerror(errno));
        return REG_DENIED;
    }
    std::string error;
    if (store::parse(text, reg, error)) return REG_OK;
    // A store that fails to parse makes callers return before save. The damaged file is never
    // overwritten.
    report(messages, path + ": " + error + "; the store is left unchanged");
    return REG_BAD_STORE;
}

// For example, "/a/b/registry" gives "/a/b", "/registry" gives "/" and "registry" gives ".".
std::string directory_of(const std::string& path) {
    const std::size_t sep = path.rfind('/');
    if (sep == std::string::npos) return ".";
    if (sep == 0) return "/";
    return path.substr(0, sep);
}

// mkdir -p for the store's directory.
bool make_directories(const std::string& dir) {
    // The search starts at index 1 so a leading '/' does not produce mkdir(""). For "/t/a/b" this
    // creates "/t", "/t/a" and "/t/a/b". The npos round uses the whole string and ends the loop.
    // An existing part (EEXIST) is not a failure.
    for (std::size_t sep = dir.find('/', 1);; sep = dir.find('/', sep + 1)) {
        const std::string part = dir.substr(0, sep);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (sep == std::string::npos) return true;
    }
}

// Replaces the store file atomically: temporary file beside it, fsync, rename.
int save(const std::string& path, const TRegStore& reg, std::string* messages) {
    const std::string dir = directory_of(path);
    const std::string text = store::serialise(reg);
    std::string tmp = path + ".tmpXXXXXX";
    // mkstemp overwrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated
    // buffer.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        report(messages,
               "cannot create a temporary file beside " + path + ": " + std::strerror(errno));
        return REG_DENIED;
    }
    // This takes the name mkstemp actually created, which the rename and unlink below need.
    tmp = name.data();
    // Files from mkstemp start with mode 0600; 0644 keeps the replaced store readable as before.
    bool ok = ::fchmod(fd, 0644) == 0;
    // Short writes continue from where they stopped and EINTR is retried. A zero or failed write
    // sets ok false, which ends the loop.
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(w);
    }
    // The data goes to disk before the rename, so the name never points at a file whose contents
    // are not yet written.
    ok = ok && ::fsync(fd) == 0;
    // close is called first so the descriptor is released even when an earlier step failed.
    ok = (::close(fd) == 0) && ok;
    // rename swaps in the new file in one step: readers see the whole old store or the whole new
    // one.
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    // errno comes from the step that failed. The temporary is unlinked so no registry.tmp file
    // stays beside the store.
    if (!ok) {
        report(messages, "cannot write " + path + ": " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return REG_DENIED;
    }
    // Syncing the directory records the rename itself. By now the store is already replaced, so a
    // failure here still returns REG_OK.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return REG_OK;
}

// Exclusive lock on "<path>.lock" for one read-modify-write of the store.
class TStoreLock {
  public:
    // The lock file sits beside the store, so the directory is made first. On any failure fd_
    // stays -1 and held() is false.
    TStoreLock(const std::string& path, std::string* messages) {
        if (!make_directories(directory_of(path))) {
            report(messages,
                   "cannot create the directory of " + path + ": " + std::strerror(errno));
            return;
        }
        // O_CREAT makes the lock file on first use. It is never deleted, so every writer locks the
        // same file.
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            report(messages,
                   "cannot open the lock file " + path + ".lock: " + std::strerror(errno));
            return;
        }
        int rc;
        // This blocks until other holders close their descriptors; only an interrupted wait is
        // retried.
        while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            report(messages, "cannot lock " + path + ".lock: " + std::strerror(errno));
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~TStoreLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    // A copy would close the same descriptor twice.
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Sets key's default value in the loaded store, creating the missing keys along its path and
// keeping the case of those that exist; parts is the split key.
void set_in(TRegStore& reg, const std::vector<std::string>& parts, const std::string& value) {
    // low is the lowercase map key of the path so far; shown is the stored spelling of the last
    // component found or made. Example: with "CLSID\{ABC}" stored, parts
    // {"clsid","{abc}","ProgID"} find both parents and create "CLSID\{ABC}\ProgID".
    std::string shown, low;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        low += (i ? "\\" : "") + store::lower(parts[i]);
        auto it = reg.find(low);
        if (it == reg.end()) {
            store::TEntry e;
            e.key = (i ? shown + "\\" : std::string()) + parts[i];
            it = reg.emplace(low, e).first;
        }
        shown = it->second.key;
    }
    // Every prefix was found or inserted above, so this finds the full key and does not insert.
    store::TEntry& e = reg[low];
    e.has_value = true;
    e.value = value;
}

// Deletes key from the loaded store: REG_NOT_FOUND when missing, REG_DENIED when it has subkeys.
int delete_in(TRegStore& reg, const std::string& key) {
    const std::string low = store::lower(key);
    const auto it = reg.find(low);
    if (it == reg.end()) return REG_NOT_FOUND;
    // The map is ordered, so every subkey of low sorts at or after "low\". The first entry there
    // tells whether any exists. "a\b2" does not start with "a\b\", so a mere sibling never blocks
    // a deletion.
    const std::string child_prefix = low + "\\";
    const auto next = reg.lower_bound(child_prefix);
    if (next != reg.end() && next->first.compare(0, child_prefix.size(), child_prefix) == 0)
        return REG_DENIED;
    reg.erase(it);
    return REG_OK;
}

}  // namespace

std::string registry_path() { return store::store_path(); }

int reg_query_default(const std::string& key, std::string& value) {
    std::vector<std::string> parts;
    // Keys are checked before the store is looked up, so a malformed key gives REG_BAD_KEY even
    // when no store exists.
    if (!store::split_key(key, parts)) return REG_BAD_KEY;
    const std::string path = registry_path();
    if (path.empty()) return REG_NOT_FOUND;
    TRegStore reg;
    // With nullptr as messages, a read or parse failure goes to standard error.
    const int rc = load(path, reg, nullptr);
    if (rc != REG_OK) return rc;
    const auto it = reg.find(store::lower(key));
    if (it == reg.end() || !it->second.has_value) return REG_NOT_FOUND;
    value = it->second.value;
    return REG_OK;
}

int reg_apply(const TRegChange& change, std::vector<int>* removed) {
    return reg_apply_at(registry_path(), change, removed, nullptr);
}

int reg_apply_at(const std::string& path, const TRegChange& change, std::vector<int>* removed,
                 std::string* messages) {
    // Prefilling makes removed full-size even on the early returns below. Removals from a missing
    // store then read as REG_NOT_FOUND.
    if (removed) removed->assign(change.remove.size(), REG_NOT_FOUND);
    // Every key is split before anything is touched, so one bad key refuses the whole change.
    std::vector<std::vector<std::string>> set_parts(change.set.size());
    for (std::size_t k = 0; k < change.set.size(); ++k)
        if (!store::split_key(change.set[k].first, set_parts[k])) return REG_BAD_KEY;
    std::vector<std::string> parts;
    for (const std::string& key : change.remove)
        if (!store::split_key(key, parts)) return REG_BAD_KEY;
    if (path.empty()) {
        // There is no location and nothing to set, so the removals find nothing and the call
        // succeeds.
        if (change.set.empty()) return REG_OK;  // nothing to remove from
        report(messages, "no registry location: set VELTRANE_REGISTRY or HOME");
        return REG_DENIED;
    }
    // Removing from a store that does not exist touches nothing (no directory, no lock file).
    struct stat st;
    // The ENOENT check applies only to remove-only changes. Changes that set keys go on to create
    // the directory and lock.
    if (change.set.empty() && ::stat(path.c_str(), &st) != 0 && errno == ENOENT) return REG_OK;
    // The lock is held across load, edits and save, so concurrent changes are applied one after
    // another on the latest store.
    TStoreLock lock(path, messages);
    if (!lock.held()) return REG_DENIED;
    TRegStore reg;
    const int rc = load(path, reg, messages);
    if (rc != REG_OK) return rc;
    // Any set counts as a change, even one writing the same value, so the file is rewritten.
    bool changed = !change.set.empty();
    for (std::size_t k = 0; k < change.set.size(); ++k)
        set_in(reg, set_parts[k], change.set[k].second);
    // Removals run after all sets and in the given order, so a change can set a key and remove
    // another in one save.
    for (std::size_t k = 0; k < change.remove.size(); ++k) {
        const int r = delete_in(reg, change.remove[k]);
        if (r == REG_OK) changed = true;
        if (removed) (*removed)[k] = r;
    }
    // Only a store that changed is saved. Refused or missing removals leave the file byte for byte
    // as it was.
    return changed ? save(path, reg, messages) : REG_OK;
}

}  // namespace Platform
