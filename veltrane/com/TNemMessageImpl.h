#pragma once
// INemMessage: one message of a duplex computation, wrapping a copied TNemMessageInfo.
#include <atomic>
#include <cstdint>
#include <string>

#include "nemtor/TNemMessageInfo.h"
#include "veltrane/veltrane.h"

namespace NearestNeighbour {

class TNemMessageImpl final : public INemMessage {
  public:
    // A message holding a copy of info; reference count 1, text empty.
    explicit TNemMessageImpl(const TNemMessageInfo& info);

    HRESULT QueryInterface(REFIID iid, void** out) override;  // IUnknown or INemMessage
    uint32_t AddRef() override;                               // new count
    uint32_t Release() override;                              // new count; deletes itself at 0

    uint8_t get_state() override;  // motif code
    void get_coordinates(int32_t* start1, int32_t* start2, int32_t* end1, int32_t* end2) override;
    int32_t message_is_ok() override;                        // 1 when the error bit is clear
    int32_t has_flag(uint8_t code) override;                 // 0: ok, 1: error, k: bit k mod 32
    int32_t get_text_length() override;                      // characters of the text form
    int32_t get_text(char* buffer, uint32_t size) override;  // 0 when length >= size

    virtual ~TNemMessageImpl();  // after the last method in the table

  private:
    void build_text();  // fills text from info on first use

    TNemMessageInfo info;               // the record
    std::atomic<std::int32_t> refs{1};  // reference count
    std::string text;                   // text form, empty until first asked for
};

}  // namespace NearestNeighbour
