// The four exported server functions of libveltrane.so and the library's one class
// object. Nothing else leaves the library.
#define VELTRANE_BUILDING_LIBRARY 1

#include <atomic>
#include <mutex>
#include <new>

#include "com/CMeltReaction_DNA.h"
#include "com/TRegistrarImpl.h"
#include "com/com_counts.h"
#include "com/registration.h"
#include "dgdh/fatal.h"
#include "platform/platform.h"
#include "veltrane/veltrane.h"

namespace {

using NearestNeighbour::CMeltReaction_DNA;

// The class object lives in static storage: built by the first DllGetClassObject
// (exactly once, even when two threads ask at the same moment), destroyed when the
// library is unloaded. A build that fails (library not registered, broken data) leaves
// nothing behind, and the next DllGetClassObject tries again.
std::mutex g_factory_mutex;  // guards the build of the class object
alignas(CMeltReaction_DNA) unsigned char g_factory_storage[sizeof(CMeltReaction_DNA)];
std::atomic<CMeltReaction_DNA*> g_factory{nullptr};  // set once built

struct TFactoryUnloader {
    ~TFactoryUnloader() {
        CMeltReaction_DNA* f = g_factory.exchange(nullptr);
        if (f != nullptr) f->~CMeltReaction_DNA();  // deletes the energy model
    }
} g_factory_unloader;

// The class object, built on first use; a failed build throws and leaves it unbuilt.
CMeltReaction_DNA* factory() {
    CMeltReaction_DNA* f = g_factory.load(std::memory_order_acquire);
    if (f != nullptr) return f;
    const std::lock_guard<std::mutex> hold(g_factory_mutex);
    f = g_factory.load(std::memory_order_relaxed);
    if (f == nullptr) {
        f = new (g_factory_storage) CMeltReaction_DNA();
        g_factory.store(f, std::memory_order_release);
    }
    return f;
}

}  // namespace

extern "C" {

VELTRANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (veltrane_guid_equal(&clsid, &CLSID_VeltraneRegistrar)) {
        // Registration needs no energy data: a registrar of its own, built every time.
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        auto* registrar = new (std::nothrow) NearestNeighbour::TRegistrarImpl();
        if (registrar == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = registrar->QueryInterface(iid, out);
        registrar->Release();
        return hr;
    }
    try {
        CMeltReaction_DNA* f = factory();  // built whatever class is asked for
        if (veltrane_guid_equal(&clsid, &CLSID_MeltReaction_DNA))
            return f->QueryInterface(iid, out);
        if (out) *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    } catch (const NearestNeighbour::TFatalError& e) {
        // Not registered, or the energy data cannot be loaded: the class is not available.
        Platform::message_box(e.what(), NearestNeighbour::kFactoryCaption, true);
        if (out) *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    } catch (const std::bad_alloc&) {
        if (out) *out = nullptr;
        return E_OUTOFMEMORY;
    } catch (...) {
        if (out) *out = nullptr;
        return E_FAIL;
    }
}

VELTRANE_EXPORT HRESULT DllCanUnloadNow(void) {
    return NearestNeighbour::object_count().load() == 0 &&
                   NearestNeighbour::lock_count().load() == 0
               ? S_OK
               : S_FALSE;
}

VELTRANE_EXPORT HRESULT DllRegisterServer(void) {
    try {
        return NearestNeighbour::register_this_library();
    } catch (...) {
        return E_FAIL;
    }
}

VELTRANE_EXPORT HRESULT DllUnregisterServer(void) {
    try {
        return NearestNeighbour::unregister_server();
    } catch (...) {
        return E_FAIL;
    }
}

}  // extern "C"
