#include "cli/duplex_io.h"

namespace veltrane_cli {

std::vector<std::string> message_texts(INemMessagePacket* packet) {
    std::vector<std::string> texts;
    for (int32_t k = 0; packet && k < packet->count(); ++k) {
        INemMessage* m = nullptr;
        if (!packet->get_message(k, &m) || !m) continue;
        std::string text(static_cast<std::size_t>(m->get_text_length()) + 1, '\0');
        if (m->get_text(&text[0], static_cast<uint32_t>(text.size()))) {
            text.pop_back();
            texts.push_back(std::move(text));
        }
        m->Release();
    }
    return texts;
}

}  // namespace veltrane_cli
