#pragma once
// Text side of the veltrane command-line client: the fields of a batch line, and the texts of
// the messages the library gave.
#include <string>
#include <string_view>
#include <vector>

#include "veltrane/veltrane.h"

namespace veltrane_cli {

// One batch line split at its tabs: id, strand 1, strand 2; or id, strand (strand2 is then
// strand1 itself, the same view: its perfect complement is the partner). False with a reason
// otherwise.
bool split_batch_line(std::string_view line, std::string_view& id, std::string_view& strand1,
                      std::string_view& strand2, std::string& error);

// The texts of the messages in packet (none for a null packet).
std::vector<std::string> message_texts(INemMessagePacket* packet);

}  // namespace veltrane_cli
