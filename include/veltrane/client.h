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

#include <string>

#include "registry_store.h"
#include "veltrane.h"

namespace veltrane {
namespace client {

// The library's default reaction conditions (1 mol/l Na+, 0.0001 mol/l oligo, factor 4).
inline TReactionConditions default_conditions() { return veltrane_default_conditions(); }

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
        if (this != &o) {
            reset();
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }
    ~TComPtr() { reset(); }

    T* get() const { return p_; }         // the object, still owned
    T* operator->() const { return p_; }  // calls a method
    explicit operator bool() const { return p_ != nullptr; }
    T** put() {
        reset();
        return &p_;
    }  // out argument of a call that hands over a reference
    void** put_void() {
        reset();
        return reinterpret_cast<void**>(&p_);
    }
    void reset() {
        if (p_) {
            p_->Release();
            p_ = nullptr;
        }
    }  // releases the reference

  private:
    T* p_ = nullptr;
};

// ---- registry store ------------------------------------------------------------
// The store is read with the library's own reader (registry_store.h): a store the library
// refuses is refused here too.

// Path of the registry store: $VELTRANE_REGISTRY, else $XDG_CONFIG_HOME/veltrane/registry
// (when absolute), else $HOME/.config/veltrane/registry; empty when none applies.
inline std::string registry_path() { return registry::store_path(); }

// Reads the default value of key from the store file; false with a reason otherwise.
inline bool registry_query(const std::string& store, const std::string& key, std::string& value,
                           std::string& error) {
    if (store.empty()) {
        error = "no registry store (set VELTRANE_REGISTRY or HOME)";
        return false;
    }
    std::string text;
    if (!registry::read_text(store, text)) {
        error = "no registry store at " + store;
        return false;
    }
    registry::TStore entries;
    std::string why;
    if (!registry::parse(text, entries, why)) {
        error = "the registry store " + store + " is not in the expected format (" + why + ")";
        return false;
    }
    const auto it = entries.find(registry::lower(key));
    if (it == entries.end() || !it->second.has_value) {
        error = "no entry " + key + " in the registry store " + store;
        return false;
    }
    value = it->second.value;
    return true;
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
        get_class_object_ =
            reinterpret_cast<veltrane_DllGetClassObject_fn>(dlsym(handle_, "DllGetClassObject"));
        can_unload_now_ =
            reinterpret_cast<veltrane_DllCanUnloadNow_fn>(dlsym(handle_, "DllCanUnloadNow"));
        register_ =
            reinterpret_cast<veltrane_DllRegisterServer_fn>(dlsym(handle_, "DllRegisterServer"));
        unregister_ = reinterpret_cast<veltrane_DllUnregisterServer_fn>(
            dlsym(handle_, "DllUnregisterServer"));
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
    HRESULT can_unload_now() const { return can_unload_now_(); }  // DllCanUnloadNow
    HRESULT register_server() const { return register_(); }       // DllRegisterServer
    HRESULT unregister_server() const { return unregister_(); }   // DllUnregisterServer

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
// not loadable) otherwise. Checked before loading, so that the reason can be told: the
// library asked for its class object without being registered only fails the call.
inline bool open_registered(TLibrary& lib, std::string& error) {
    std::string path;
    if (!registered_library(path, error)) return false;
    return lib.open(path, error);
}

}  // namespace client
}  // namespace veltrane

#endif  // VELTRANE_CLIENT_H
