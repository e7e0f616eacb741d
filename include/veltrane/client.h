// Client side of libveltrane.so for C++ programs, header-only: what a COM runtime
// would do. Finds the registered library through the registry store, loads it,
// asks for its class object, creates reaction objects, and unloads the library only
// when it says that nothing is alive any more.
//
//   veltrane::client::TLibrary lib;
//   std::string error;
//   if (!veltrane::client::open_registered(lib, error)) { /* report error */ }
//   veltrane::client::TComPtr<IMeltReaction> reaction;
//   lib.create_reaction(reaction.put());
//   veltrane::client::TComPtr<INemMessagePacket> packet;
//   reaction->compute_duplex("acgtacgt", "acgtacgt", 8, 0, 0, packet.put());
//
// Link with -ldl on C libraries older than glibc 2.34.
#ifndef VELTRANE_CLIENT_H
#define VELTRANE_CLIENT_H

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "veltrane.h"

namespace veltrane {
namespace client {

// The library's default reaction conditions (1 mol/l Na+, 0.0001 mol/l oligo, factor 4).
inline TReactionConditions default_conditions() {
    TReactionConditions c{};
    c.Na = 1.0f;           // mol/l
    c.Mg = 0.0f;           // mol/l
    c.Olig = 0.0001f;      // mol/l
    c.OligCFactor = 4;     // strands at equal concentration
    c.dNTP = 0.0f;         // mol/l
    c.OligTop = 0.0f;      // mol/l, 0 = not given
    c.OligBot = 0.0f;      // mol/l, 0 = not given
    return c;
}

// Owner of one reference to a COM-style object: Release on destruction.
template <class T>
class TComPtr {
public:
    TComPtr() = default;
    explicit TComPtr(T* p) : p_(p) {}  // adopts a reference
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    TComPtr(TComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    TComPtr& operator=(TComPtr&& o) noexcept {
        if (this != &o) { reset(); p_ = o.p_; o.p_ = nullptr; }
        return *this;
    }
    ~TComPtr() { reset(); }

    T* get() const { return p_; }                 // the object, still owned
    T* operator->() const { return p_; }          // calls a method
    explicit operator bool() const { return p_ != nullptr; }
    T** put() { reset(); return &p_; }            // out argument of a call that hands over a reference
    void** put_void() { reset(); return reinterpret_cast<void**>(&p_); }
    void reset() { if (p_) { p_->Release(); p_ = nullptr; } }  // releases the reference

private:
    T* p_ = nullptr;
};

// ---- registry store ------------------------------------------------------------
// The store is a text file: line 1 "VELTRANE-REGISTRY 1", then one line per key, the
// key name optionally followed by a TAB and its default value, control bytes and '%'
// written as %XX. This reader repeats the library's own (veltrane/platform) on purpose:
// a client needs nothing but the installed headers. Keep the two in step.

// Path of the registry store: $VELTRANE_REGISTRY, else $XDG_CONFIG_HOME/veltrane/registry
// (when absolute), else $HOME/.config/veltrane/registry; empty when none applies.
inline std::string registry_path() {
    const char* env = std::getenv("VELTRANE_REGISTRY");
    if (env && *env) return env;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/veltrane/registry";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/veltrane/registry";
    return std::string();
}

namespace detail {

inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes the %XX escapes of the store; false on a broken escape.
inline bool unescape(const std::string& in, std::string& out) {
    out.clear();
    for (std::string::size_type k = 0; k < in.size(); ++k) {
        if (in[k] != '%') { out += in[k]; continue; }
        if (k + 2 >= in.size()) return false;
        const int hi = hex_digit(in[k + 1]), lo = hex_digit(in[k + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        k += 2;
    }
    return true;
}

// ASCII case-insensitive equality of key names.
inline bool same_key(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::string::size_type k = 0; k < a.size(); ++k) {
        char x = a[k], y = b[k];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace detail

// Reads the default value of key from the store file; false with a reason otherwise.
inline bool registry_query(const std::string& store, const std::string& key, std::string& value,
                           std::string& error) {
    if (store.empty()) {
        error = "no registry store (set VELTRANE_REGISTRY or HOME)";
        return false;
    }
    std::FILE* f = std::fopen(store.c_str(), "rb");
    if (!f) {
        error = "no registry store at " + store;
        return false;
    }
    std::string text;
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    std::fclose(f);

    std::string::size_type pos = 0;
    bool first = true;
    while (pos < text.size()) {
        std::string::size_type end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            first = false;
            if (line != "VELTRANE-REGISTRY 1") {
                error = "the registry store " + store + " is not in the expected format";
                return false;
            }
            continue;
        }
        const std::string::size_type tab = line.find('\t');
        std::string name;
        if (!detail::unescape(line.substr(0, tab), name)) continue;
        if (!detail::same_key(name, key)) continue;
        if (tab == std::string::npos || !detail::unescape(line.substr(tab + 1), value)) break;
        return true;
    }
    error = "no entry " + key + " in the registry store " + store;
    return false;
}

// Path of the library file registered for MeltReaction_DNA; false with a reason otherwise.
inline bool registered_library(std::string& path, std::string& error) {
    return registry_query(registry_path(), VELTRANE_INPROC_KEY, path, error);
}

// ---- the loaded library ----------------------------------------------------------

class TLibrary {
public:
    TLibrary() = default;
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;
    ~TLibrary() { close(); }

    // Loads the library file at path and finds its four exports.
    bool open(const std::string& path, std::string& error) {
        close();
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = dlerror();
            error = "cannot load " + path + ": " + (why ? why : "unknown error");
            return false;
        }
        get_class_object_ = reinterpret_cast<veltrane_DllGetClassObject_fn>(dlsym(handle_, "DllGetClassObject"));
        can_unload_now_ = reinterpret_cast<veltrane_DllCanUnloadNow_fn>(dlsym(handle_, "DllCanUnloadNow"));
        register_ = reinterpret_cast<veltrane_DllRegisterServer_fn>(dlsym(handle_, "DllRegisterServer"));
        unregister_ = reinterpret_cast<veltrane_DllUnregisterServer_fn>(dlsym(handle_, "DllUnregisterServer"));
        if (!get_class_object_ || !can_unload_now_ || !register_ || !unregister_) {
            error = path + " does not export the four server functions";
            dlclose(handle_);
            handle_ = nullptr;
            return false;
        }
        return true;
    }
    // Unloads the library when it says it can be unloaded; true when it is no longer loaded.
    bool close() {
        if (!handle_) return true;
        if (can_unload_now_() != S_OK) return false;  // objects alive or locked: stay loaded
        dlclose(handle_);
        handle_ = nullptr;
        return true;
    }
    bool is_open() const { return handle_ != nullptr; }

    HRESULT get_class_object(REFCLSID clsid, REFIID iid, void** out) const {  // DllGetClassObject
        return get_class_object_(clsid, iid, out);
    }
    HRESULT can_unload_now() const { return can_unload_now_(); }       // DllCanUnloadNow
    HRESULT register_server() const { return register_(); }            // DllRegisterServer
    HRESULT unregister_server() const { return unregister_(); }        // DllUnregisterServer

    // A new reaction object from the class object of MeltReaction_DNA.
    HRESULT create_reaction(IMeltReaction** out) const {
        *out = nullptr;
        IClassFactory* factory = nullptr;
        HRESULT hr = get_class_object_(CLSID_MeltReaction_DNA, IID_IClassFactory,
                                       reinterpret_cast<void**>(&factory));
        if (hr != S_OK) return hr;
        hr = factory->CreateInstance(nullptr, IID_IMeltReaction, reinterpret_cast<void**>(out));
        factory->Release();
        return hr;
    }

private:
    void* handle_ = nullptr;
    veltrane_DllGetClassObject_fn get_class_object_ = nullptr;
    veltrane_DllCanUnloadNow_fn can_unload_now_ = nullptr;
    veltrane_DllRegisterServer_fn register_ = nullptr;
    veltrane_DllUnregisterServer_fn unregister_ = nullptr;
};

// Finds the registered library and loads it; false with a reason (not registered,
// not loadable) otherwise. Checked before loading: the library itself ends the process
// when it is asked for its class object without being registered.
inline bool open_registered(TLibrary& lib, std::string& error) {
    std::string path;
    if (!registered_library(path, error)) return false;
    return lib.open(path, error);
}

}  // namespace client
}  // namespace veltrane

#endif  // VELTRANE_CLIENT_H
