#pragma once
// IVeltraneRegistrar: registration into a store the caller names, the messages kept for the
// caller. Given by DllGetClassObject for CLSID_VeltraneRegistrar without loading any energy data.
#include <atomic>
#include <cstdint>
#include <string>

#include "veltrane/veltrane.h"

namespace NearestNeighbour {

class TRegistrarImpl final : public IVeltraneRegistrar {
  public:
    TRegistrarImpl();  // count 1; counted as a live object of the library

    HRESULT QueryInterface(REFIID iid, void** out) override;  // IUnknown or IVeltraneRegistrar
    uint32_t AddRef() override;                               // new count
    uint32_t Release() override;                              // new count; deletes itself at 0

    HRESULT register_server(const char* store_path) override;    // entries of this library file
    HRESULT unregister_server(const char* store_path) override;  // the five entries removed
    uint32_t get_text(char* buffer, uint32_t size) override;     // messages of the last call

    virtual ~TRegistrarImpl();  // after the last method in the table

  private:
    std::atomic<std::int32_t> refs{1};  // reference count
    std::string text;                   // messages of the last call
};

}  // namespace NearestNeighbour
