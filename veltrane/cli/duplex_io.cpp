#include "cli/duplex_io.h"

namespace veltrane_cli {

bool split_batch_line(std::string_view line, std::string_view& id, std::string_view& strand1,
                      std::string_view& strand2, std::string& error) {
    const std::size_t t1 = line.find('\t');
    const std::size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
    id = line.substr(0, t1);
    if (t1 != std::string_view::npos && t2 == std::string_view::npos && t1 + 1 < line.size()) {
        // id<TAB>strand, as primer lists are kept: the strand's perfect complement is the partner.
        strand1 = strand2 = line.substr(t1 + 1);
        return true;
    }
    if (t2 == std::string_view::npos || line.find('\t', t2 + 1) != std::string_view::npos) {
        error = "expected id<TAB>strand or id<TAB>strand 1<TAB>strand 2";
        return false;
    }
    strand1 = line.substr(t1 + 1, t2 - t1 - 1);
    strand2 = line.substr(t2 + 1);
    if (strand1.size() != strand2.size()) {
        error = "the two strands differ in length";
        return false;
    }
    return true;
}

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
