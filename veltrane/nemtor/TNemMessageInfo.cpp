/*
 * Renders one diagnostic record as text. coordinates turns the record's positions and lengths into
 * start and end columns on both strands, and to_text writes the state code and its name, those
 * four columns, OK or ERROR from the error bit, the name of each set code bit, and any reason.
 */
#include "nemtor/TNemMessageInfo.h"

#include "dgdh/TdGdH.h"

namespace NearestNeighbour {

namespace {

// Gives the suffix after the state number; ST_OPEN, ST_NONE and ST_CLOSING have no case here and
// read ":UNKNOWN".
const char* state_name(int state) {
    switch (state) {
        case ST_STACK:
            return ":STACK";
        case ST_SINT2:
            return ":SINT2";
        case ST_SINT4:
            return ":SINT4";
        case ST_ASINT12:
            return ":ASINT12";
        case ST_BULDGE:
            return ":BULDGE";
        case ST_LOOP:
            return ":LOOP";
        case ST_EXTLOOP:
            return ":EXTLOOP";
        default:
            return ":UNKNOWN";
    }
}

}  // namespace

void TNemMessageInfo::coordinates(std::int32_t& start1, std::int32_t& start2, std::int32_t& end1,
                                  std::int32_t& end2) const {
    if (pos1 == -1 && pos2 == -1) {
        start1 = start2 = end1 = end2 = 0;
    } else if (pos2 == -1) {
        // With only pos1 placed, both strands share it: pos1 5 and len1 2 give (2, 2, 5, 5).
        start1 = start2 = pos1 - len1 - 1;
        end1 = end2 = pos1;
    } else {
        start1 = pos1 - len1 - 1;
        start2 = pos2 - len2 - 1;
        end1 = pos1;
        end2 = pos2;
    }
}

void TNemMessageInfo::to_text(std::string& out) const {
    std::int32_t c[4];
    coordinates(c[0], c[1], c[2], c[3]);
    out = "\nState=" + std::to_string(static_cast<int>(state)) + state_name(state);
    out += "\nCord=(";
    for (int k = 0; k < 4; ++k) {
        if (k) out += ',';
        // Printed as unsigned, so a negative start prints as its 32-bit wrap: pos1 0 and len1 0
        // give -1, which prints as 4294967295.
        out += std::to_string(static_cast<std::uint32_t>(c[k]));
    }
    out += ")\nResult=";
    out += is_ok() ? "OK" : "ERROR";
    if (has_warnings()) {
        out += "\nWarnings= {";
        bool first = true;
        // Each set bit from W_NE_NM to E_LOWID_NM is written in ascending order as "bit:name",
        // separated by ", ".
        for (int bit = W_NE_NM; bit <= E_LOWID_NM; ++bit) {
            if (!(flags & (1 << bit))) continue;
            if (!first) out += ", ";
            first = false;
            out += std::to_string(bit) + ":" + veltrane_message_code_name(bit);
        }
        out += "}";
    }
    if (!reason.empty()) out += "\nReason=" + reason;
}

}  // namespace NearestNeighbour
