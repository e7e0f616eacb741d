#pragma once
// INemMessagePacket: the messages that one duplex computation produced.
#include <atomic>
#include <cstdint>
#include <vector>

#include "com/TNemMessageImpl.h"
#include "nemtor/TNemMessageInfo.h"
#include "veltrane/veltrane.h"

namespace NearestNeighbour {

class TNemMessagePacketImpl final : public INemMessagePacket {
  public:
    // An empty packet with reference count 1.
    TNemMessagePacketImpl();
    // A new packet holding a new message for each record, in order (nullptr when memory runs out).
    static TNemMessagePacketImpl* create(const std::vector<TNemMessageInfo>& records) noexcept;

    HRESULT QueryInterface(REFIID iid, void** out) override;  // IUnknown or INemMessagePacket
    uint32_t AddRef() override;                               // new count
    uint32_t Release() override;  // at 0 releases every message, then itself

    int32_t is_empty() override;  // 1 when no message
    int32_t count() override;     // number of messages
    int32_t get_message(int32_t index,
                        INemMessage** out) override;  // 1 and a new reference, else 0

    virtual ~TNemMessagePacketImpl();  // after the last method in the table

  private:
    std::atomic<std::int32_t> refs{1};       // reference count
    std::vector<TNemMessageImpl*> messages;  // one reference held on each
};

}  // namespace NearestNeighbour
