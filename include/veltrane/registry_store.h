// The registry store of libveltrane.so, header-only: its location, its text format and the
// one reader of that format. The library and the client helper (client.h) both read the store
// with this code, so a store one of them accepts the other accepts too. Only the library writes
// the store (registration); its writer is internal to it.
//
// Keys live under one root (the classes root); names are "\"-separated paths such as
// "CLSID\{...}\InprocServer32", compared without regard to ASCII case; each key may hold one
// default (unnamed) text value. The store is a UTF-8/8-bit text file:
//   line 1:      VELTRANE-REGISTRY 1
//   other lines: <key>                    a key without a default value
//                <key><TAB><value>        a key with its default value (possibly empty)
// Inside <key> and <value> the bytes '%', TAB, LF, CR and every other control byte (below 0x20
// and 0x7F) are written as %XX (two upper-case hex digits); nothing else is escaped. Every line
// ends with LF, every key's parent key is listed too, no key is listed twice (ignoring case),
// and no key has an empty component. Lines are written sorted by key.
#ifndef VELTRANE_REGISTRY_STORE_H
#define VELTRANE_REGISTRY_STORE_H

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace veltrane {
namespace registry {

// First line of every store.
inline const char* header() { return "VELTRANE-REGISTRY 1"; }

// Store file: $VELTRANE_REGISTRY if set and not empty, else $XDG_CONFIG_HOME/veltrane/registry
// (when absolute), else $HOME/.config/veltrane/registry; empty when none applies.
inline std::string store_path() {
    const char* env = std::getenv("VELTRANE_REGISTRY");
    if (env != nullptr && env[0] != '\0') return env;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/veltrane/registry";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/veltrane/registry";
    return std::string();
}

// One key of the store.
struct TEntry {
    std::string key;         // as first created (case preserved)
    bool has_value = false;  // whether the default value is set
    std::string value;       // the default value
};

// Keys by their lower-case form: case-insensitive identity, parents sorted before children.
using TStore = std::map<std::string, TEntry>;

// ASCII lower case of a key (the identity of keys).
inline std::string lower(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Splits a "\"-separated key into parts; false for an empty key or an empty component.
inline bool split_key(const std::string& key, std::vector<std::string>& parts) {
    parts.clear();
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type sep = key.find('\\', start);
        const std::string part =
            key.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        if (part.empty()) return false;
        parts.push_back(part);
        if (sep == std::string::npos) return true;
        start = sep + 1;
    }
}

namespace detail {

inline bool needs_escape(unsigned char c) { return c == '%' || c < 0x20 || c == 0x7f; }

inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace detail

// Undoes the escaping of a key or value (%XX); false on a malformed escape or a raw control
// byte.
inline bool unescape(const std::string& in, std::string& out) {
    out.clear();
    for (std::string::size_type i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == '%') {
            if (i + 2 >= in.size()) return false;
            const int h = detail::hex_digit(in[i + 1]), l = detail::hex_digit(in[i + 2]);
            if (h < 0 || l < 0) return false;
            out += static_cast<char>(h * 16 + l);
            i += 2;
        } else if (detail::needs_escape(c)) {
            return false;
        } else {
            out += in[i];
        }
    }
    return true;
}

// Parses the text of a store; on failure error says where and why ("line 3: malformed key").
inline bool parse(const std::string& text, TStore& store, std::string& error) {
    store.clear();
    auto bad = [&](std::size_t line_no, const char* why) {
        error = "line " + std::to_string(line_no) + ": " + why;
        store.clear();
        return false;
    };
    if (text.empty() || text.back() != '\n')
        return bad(1, "the store is empty or its last line is incomplete");
    std::string::size_type pos = 0;
    std::size_t line_no = 0;
    std::vector<std::string> parts;
    while (pos < text.size()) {
        const std::string::size_type eol = text.find('\n', pos);
        const std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++line_no;
        if (line_no == 1) {
            if (line != header()) return bad(line_no, "unknown header");
            continue;
        }
        const std::string::size_type tab = line.find('\t');
        if (tab != std::string::npos && line.find('\t', tab + 1) != std::string::npos)
            return bad(line_no, "more than one tab");
        TEntry e;
        if (!unescape(line.substr(0, tab), e.key)) return bad(line_no, "malformed key");
        if (tab != std::string::npos) {
            e.has_value = true;
            if (!unescape(line.substr(tab + 1), e.value)) return bad(line_no, "malformed value");
        }
        if (!split_key(e.key, parts)) return bad(line_no, "empty key or key component");
        if (!store.emplace(lower(e.key), e).second) return bad(line_no, "key listed twice");
    }
    for (const auto& kv : store) {
        const std::string::size_type sep = kv.first.rfind('\\');
        if (sep != std::string::npos && store.count(kv.first.substr(0, sep)) == 0) {
            error = "the parent of key \"" + kv.second.key + "\" is missing";
            store.clear();
            return false;
        }
    }
    return true;
}

// Reads a whole file into text; false when it cannot be opened or read (errno tells why).
inline bool read_text(const std::string& path, std::string& text) {
    text.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return !failed;
}

}  // namespace registry
}  // namespace veltrane

#endif  // VELTRANE_REGISTRY_STORE_H
