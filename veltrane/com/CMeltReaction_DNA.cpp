/*
 * Builds the class object that creates reaction contexts. It finds its data either through the
 * registry entry of the library or from a directory it is given, and loads one TNemtor model plus,
 * when the data holds fitted folding terms, a second one. Every TMeltReactionImpl it creates
 * receives both pointers, and only this object's destructor deletes them. Release only counts down
 * and never deletes the factory, and LockServer moves the shared lock count.
 */
#include "com/CMeltReaction_DNA.h"

#include <new>

#include "com/TMeltReactionImpl.h"
#include "com/com_counts.h"
#include "com/com_unknown.h"
#include "datafiles/scanners.h"
#include "dgdh/fatal.h"
#include "nemtor/loader.h"
#include "platform/platform.h"

namespace NearestNeighbour {

const char* const kInprocServerKey = VELTRANE_INPROC_KEY;

const char* const kFactoryCaption = "CMeltReaction_DNA::CMeltReaction_DNA()";

CMeltReaction_DNA::CMeltReaction_DNA() {
    std::string library_path;
    // Any status other than REG_OK is fatal. The value read is the path of the library file
    // itself, so directory_of takes away the file name before "mfold" is appended.
    if (Platform::reg_query_default(kInprocServerKey, library_path) != Platform::REG_OK)
        raise_fatal("\nFatal Error: Unable to locate DLL directory!");
    load(directory_of(library_path) + "mfold");  // the folder "mfold" beside the library
}

CMeltReaction_DNA::CMeltReaction_DNA(const std::string& data_directory) { load(data_directory); }

CMeltReaction_DNA::~CMeltReaction_DNA() {
    delete fitted_fold;
    delete model;
}

void CMeltReaction_DNA::load(const std::string& data_directory) {
    try {
        model = new TNemtor(data_directory);
        TNemTables fitted;
        // The fitted model is built only when fitted_fold_tables reports true; otherwise
        // fitted_fold stays null and contexts get a null fitted model.
        if (fitted_fold_tables(model->tables(), data_directory, fitted))
            fitted_fold = new TNemtor(std::move(fitted));
    } catch (const std::bad_alloc&) {
        // This catches a failed allocation of either model. When only the second one fails,
        // fitted_fold is still null, so both pointers end null. Exceptions other than bad_alloc
        // leave this function.
        delete model;
        model = nullptr;  // no memory for the tables: CreateInstance will fail
    }
}

HRESULT CMeltReaction_DNA::QueryInterface(REFIID iid, void** out) {
    return query_own_interface<IClassFactory>(this, IID_IClassFactory, iid, out);
}

uint32_t CMeltReaction_DNA::AddRef() { return add_reference(refs); }

uint32_t CMeltReaction_DNA::Release() {
    // The library keeps its own reference until it is unloaded.
    return static_cast<uint32_t>(Platform::interlocked_decrement(refs));
}

HRESULT CMeltReaction_DNA::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    // The out pointer is cleared first, so every failure below leaves null in it. Aggregation is
    // refused even before a missing model is reported.
    if (out) *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (model == nullptr) return E_FAIL;
    if (out == nullptr) return E_NOINTERFACE;
    TMeltReactionImpl* reaction = new (std::nothrow) TMeltReactionImpl(model, fitted_fold);
    if (reaction == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = reaction->QueryInterface(iid, out);
    reaction->Release();  // the creation reference; an unknown interface destroys the object
    return hr;
}

HRESULT CMeltReaction_DNA::LockServer(int32_t lock) {
    // Any nonzero argument counts as a lock and only zero counts as an unlock; S_OK is returned
    // either way.
    if (lock != 0)
        Platform::interlocked_increment(lock_count());
    else
        Platform::interlocked_decrement(lock_count());
    return S_OK;
}

}  // namespace NearestNeighbour
