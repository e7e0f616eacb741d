#pragma once
// Text side of the veltrane command-line client: the texts of the messages the library gave, the
// values of a duplex record as the reports show them, and the reason a duplex is not valid.
#include <string>
#include <vector>

#include "cli/report_forms.h"
#include "veltrane/veltrane.h"

namespace veltrane_cli {

// The texts of the messages in packet (none for a null packet).
std::vector<std::string> message_texts(INemMessagePacket* packet);

// The values of a batch record as the reports show them.
TDuplexValues values_of(const TDuplexRecord& r);

// Why the reaction's last duplex is not valid, in the library's words (empty when valid).
std::string last_reason(IMeltBatch3* batch);

}  // namespace veltrane_cli
