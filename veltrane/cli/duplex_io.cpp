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

TDuplexValues values_of(const TDuplexRecord& r) {
    TDuplexValues v;
    v.valid = r.valid;
    v.dGdH[0] = r.dG;
    v.dGdH[1] = r.dH;
    v.corrected[0] = r.dG_corrected;
    v.corrected[1] = r.dH_corrected;
    v.dS = r.dS;
    v.Tm = r.Tm;
    v.messages = r.messages;
    // The free energy at 37 C under the reaction's conditions, from the corrected enthalpy and
    // the entropy the record reports (a record of IMeltBatch4 carries it; a dimer's does not).
    if (r.valid) v.dG = static_cast<float>(r.dH_corrected - 310.15 * r.dS);
    return v;
}

std::string last_reason(IMeltBatch3* batch) {
    std::string reason(static_cast<std::size_t>(batch->get_reason(nullptr, 0)) + 1, '\0');
    batch->get_reason(&reason[0], static_cast<uint32_t>(reason.size()));
    reason.resize(reason.size() - 1);
    return reason;
}

}  // namespace veltrane_cli
