#pragma once
// The class object of MeltReaction_DNA: creates reaction contexts and owns the one
// energy model that they all share.
#include <atomic>
#include <cstdint>
#include <string>

#include "nemtor/TNemtor.h"
#include "veltrane/veltrane.h"

namespace NearestNeighbour {

// Registry key whose default value is the full path of the registered library file.
extern const char* const kInprocServerKey;

// Caption of the messages of a class object that cannot be built.
extern const char* const kFactoryCaption;

class CMeltReaction_DNA final : public IClassFactory {
  public:
    // Finds the registered library and loads the model from "mfold" beside it; raises a
    // fatal condition (TFatalError) when the library is not registered or its data is broken.
    CMeltReaction_DNA();
    // Loads the model from the given data directory (no registry lookup); raises as above.
    explicit CMeltReaction_DNA(const std::string& data_directory);

    HRESULT QueryInterface(REFIID iid, void** out) override;  // IUnknown or IClassFactory
    uint32_t AddRef() override;                               // new count
    uint32_t Release() override;  // new count; never destroys the factory
    HRESULT CreateInstance(IUnknown* outer, REFIID iid,
                           void** out) override;  // new reaction context
    HRESULT LockServer(int32_t lock) override;    // counts LockServer(1) against LockServer(0)

    virtual ~CMeltReaction_DNA();  // deletes the models

    const TNemtor* energy_model() const { return model; }  // null when it could not be allocated
    // The folding's fitted model; null when the data directory holds no fitted terms.
    const TNemtor* fitted_fold_model() const { return fitted_fold; }

  private:
    // model := new TNemtor, fitted_fold := the same with the folding's fitted terms when the
    // directory holds them; null without memory
    void load(const std::string& data_directory);

    std::atomic<std::int32_t> refs{1};  // the library's own reference plus the clients'
    TNemtor* model = nullptr;           // owned
    TNemtor* fitted_fold = nullptr;     // owned; may be null
};

}  // namespace NearestNeighbour
