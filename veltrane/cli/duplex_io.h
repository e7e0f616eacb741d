#pragma once
// Text side of the veltrane command-line client: the texts of the messages the library gave.
#include <string>
#include <vector>

#include "veltrane/veltrane.h"

namespace veltrane_cli {

// The texts of the messages in packet (none for a null packet).
std::vector<std::string> message_texts(INemMessagePacket* packet);

}  // namespace veltrane_cli
