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

namespace Platform {

namespace {

const char kHeader[] = "VELTRANE-REGISTRY 1";

struct TRegEntry {
    std::string key;         // as first created (case preserved)
    bool has_value = false;  // whether the default value is set
    std::string value;       // the default value
};

// Keys by their lower-case form: case-insensitive identity, parents sorted before children.
using TRegStore = std::map<std::string, TRegEntry>;

std::string lower(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Splits a "\"-separated key; false for an empty key or an empty component.
bool split_key(const std::string& key, std::vector<std::string>& parts) {
    parts.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t sep = key.find('\\', start);
        const std::string part = key.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        if (part.empty()) return false;
        parts.push_back(part);
        if (sep == std::string::npos) return true;
        start = sep + 1;
    }
}

bool needs_escape(unsigned char c) { return c == '%' || c < 0x20 || c == 0x7f; }

std::string escape(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (needs_escape(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes escape(); false on a malformed escape or a raw control byte.
bool unescape(const std::string& in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == '%') {
            if (i + 2 >= in.size()) return false;
            const int h = hex_digit(in[i + 1]), l = hex_digit(in[i + 2]);
            if (h < 0 || l < 0) return false;
            out += static_cast<char>(h * 16 + l);
            i += 2;
        } else if (needs_escape(c)) {
            return false;
        } else {
            out += in[i];
        }
    }
    return true;
}

void report(const std::string& text) {
    const std::string line = "\nError Platform::registry: " + text;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Parses the store text; on failure reports the line and its fault.
bool parse(const std::string& path, const std::string& text, TRegStore& store) {
    store.clear();
    auto bad = [&](std::size_t line_no, const char* why) {
        report(path + ":" + std::to_string(line_no) + ": " + why + "; the store is left unchanged");
        return false;
    };
    if (text.empty() || text.back() != '\n') return bad(1, "the store is empty or its last line is incomplete");
    std::size_t pos = 0, line_no = 0;
    std::vector<std::string> parts;
    while (pos < text.size()) {
        const std::size_t eol = text.find('\n', pos);
        const std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++line_no;
        if (line_no == 1) {
            if (line != kHeader) return bad(line_no, "unknown header");
            continue;
        }
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos && line.find('\t', tab + 1) != std::string::npos)
            return bad(line_no, "more than one tab");
        TRegEntry e;
        if (!unescape(line.substr(0, tab), e.key)) return bad(line_no, "malformed key");
        if (tab != std::string::npos) {
            e.has_value = true;
            if (!unescape(line.substr(tab + 1), e.value)) return bad(line_no, "malformed value");
        }
        if (!split_key(e.key, parts)) return bad(line_no, "empty key or key component");
        if (!store.emplace(lower(e.key), e).second) return bad(line_no, "key listed twice");
    }
    for (const auto& kv : store) {
        const std::size_t sep = kv.first.rfind('\\');
        if (sep != std::string::npos && store.count(kv.first.substr(0, sep)) == 0) {
            report(path + ": the parent of key \"" + kv.second.key + "\" is missing; the store is left unchanged");
            return false;
        }
    }
    return true;
}

// Loads the store; a missing file is an empty store.
int load(const std::string& path, TRegStore& store) {
    store.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        if (errno == ENOENT) return REG_OK;
        report("cannot read " + path + ": " + std::strerror(errno));
        return REG_DENIED;
    }
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        report("cannot read " + path);
        return REG_DENIED;
    }
    return parse(path, text, store) ? REG_OK : REG_BAD_STORE;
}

std::string serialise(const TRegStore& store) {
    std::string text = kHeader;
    text += '\n';
    for (const auto& kv : store) {
        text += escape(kv.second.key);
        if (kv.second.has_value) {
            text += '\t';
            text += escape(kv.second.value);
        }
        text += '\n';
    }
    return text;
}

std::string directory_of(const std::string& path) {
    const std::size_t sep = path.rfind('/');
    if (sep == std::string::npos) return ".";
    if (sep == 0) return "/";
    return path.substr(0, sep);
}

// mkdir -p for the store's directory.
bool make_directories(const std::string& dir) {
    for (std::size_t sep = dir.find('/', 1);; sep = dir.find('/', sep + 1)) {
        const std::string part = dir.substr(0, sep);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (sep == std::string::npos) return true;
    }
}

// Replaces the store file atomically: temporary file beside it, fsync, rename.
int save(const std::string& path, const TRegStore& store) {
    const std::string dir = directory_of(path);
    const std::string text = serialise(store);
    std::string tmp = path + ".tmpXXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        report("cannot create a temporary file beside " + path + ": " + std::strerror(errno));
        return REG_DENIED;
    }
    tmp = name.data();
    bool ok = ::fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ok = false;
        else done += static_cast<std::size_t>(w);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        report("cannot write " + path + ": " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return REG_DENIED;
    }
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
    explicit TStoreLock(const std::string& path) {
        if (!make_directories(directory_of(path))) {
            report("cannot create the directory of " + path + ": " + std::strerror(errno));
            return;
        }
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            report("cannot open the lock file " + path + ".lock: " + std::strerror(errno));
            return;
        }
        int rc;
        while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            report("cannot lock " + path + ".lock: " + std::strerror(errno));
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~TStoreLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

std::string registry_path() {
    const char* env = std::getenv("VELTRANE_REGISTRY");
    if (env != nullptr && env[0] != '\0') return env;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/veltrane/registry";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/veltrane/registry";
    return std::string();
}

int reg_query_default(const std::string& key, std::string& value) {
    std::vector<std::string> parts;
    if (!split_key(key, parts)) return REG_BAD_KEY;
    const std::string path = registry_path();
    if (path.empty()) return REG_NOT_FOUND;
    TRegStore store;
    const int rc = load(path, store);
    if (rc != REG_OK) return rc;
    const auto it = store.find(lower(key));
    if (it == store.end() || !it->second.has_value) return REG_NOT_FOUND;
    value = it->second.value;
    return REG_OK;
}

int reg_set_default(const std::string& key, const std::string& value) {
    std::vector<std::string> parts;
    if (!split_key(key, parts)) return REG_BAD_KEY;
    const std::string path = registry_path();
    if (path.empty()) {
        report("no registry location: set VELTRANE_REGISTRY or HOME");
        return REG_DENIED;
    }
    TStoreLock lock(path);
    if (!lock.held()) return REG_DENIED;
    TRegStore store;
    const int rc = load(path, store);
    if (rc != REG_OK) return rc;
    // Create the missing keys along the path, keeping the case of those that exist.
    std::string shown, low;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        low += (i ? "\\" : "") + lower(parts[i]);
        auto it = store.find(low);
        if (it == store.end()) {
            TRegEntry e;
            e.key = (i ? shown + "\\" : std::string()) + parts[i];
            it = store.emplace(low, e).first;
        }
        shown = it->second.key;
    }
    TRegEntry& e = store[low];
    e.has_value = true;
    e.value = value;
    return save(path, store);
}

int reg_delete_key(const std::string& key) {
    std::vector<std::string> parts;
    if (!split_key(key, parts)) return REG_BAD_KEY;
    const std::string path = registry_path();
    if (path.empty()) return REG_NOT_FOUND;
    TStoreLock lock(path);
    if (!lock.held()) return REG_DENIED;
    TRegStore store;
    const int rc = load(path, store);
    if (rc != REG_OK) return rc;
    const std::string low = lower(key);
    const auto it = store.find(low);
    if (it == store.end()) return REG_NOT_FOUND;
    const std::string child_prefix = low + "\\";
    const auto next = store.lower_bound(child_prefix);
    if (next != store.end() && next->first.compare(0, child_prefix.size(), child_prefix) == 0) return REG_DENIED;
    store.erase(it);
    return save(path, store);
}

}  // namespace Platform
