// The four exported server functions of libveltrane.so and the library's one class
// object. Nothing else leaves the library.
#define VELTRANE_BUILDING_LIBRARY 1

#include <mutex>
#include <new>

#include "com/CMeltReaction_DNA.h"
#include "com/com_counts.h"
#include "com/registration.h"
#include "veltrane/veltrane.h"

namespace {

using NearestNeighbour::CMeltReaction_DNA;

// The class object lives in static storage: built by the first DllGetClassObject
// (exactly once, even when two threads ask at the same moment), destroyed when the
// library is unloaded.
std::once_flag g_factory_once;
alignas(CMeltReaction_DNA) unsigned char g_factory_storage[sizeof(CMeltReaction_DNA)];
CMeltReaction_DNA* g_factory = nullptr;  // set once built

struct TFactoryUnloader {
    ~TFactoryUnloader() {
        if (g_factory == nullptr) return;
        g_factory->~CMeltReaction_DNA();  // deletes the energy model
        g_factory = nullptr;
    }
} g_factory_unloader;

CMeltReaction_DNA* factory() {
    std::call_once(g_factory_once,
                   [] { g_factory = new (g_factory_storage) CMeltReaction_DNA(); });
    return g_factory;
}

}  // namespace

extern "C" {

VELTRANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    try {
        CMeltReaction_DNA* f = factory();  // built whatever class is asked for
        if (veltrane_guid_equal(&clsid, &CLSID_MeltReaction_DNA)) return f->QueryInterface(iid, out);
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
    return NearestNeighbour::object_count().load() == 0 && NearestNeighbour::lock_count().load() == 0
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
        return S_FALSE;
    }
}

}  // extern "C"
