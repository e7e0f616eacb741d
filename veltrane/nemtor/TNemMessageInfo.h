#pragma once
// One diagnostic record of a scored motif, and its fixed text form.
#include <cstdint>
#include <string>

namespace NearestNeighbour {

// The motif codes: the state of a column in the scoring walk, the kind of a loop joining two
// helices in the realignment, and the state of a message record (the one list of these codes).
enum TColumnState : int {
    ST_OPEN = 0,     // pair that starts the duplex or closes a generic loop (scored later)
    ST_NONE = 1,     // not a pair: inside a loop or an overhang
    ST_STACK = 2,    // pair directly after the previous pair; a stack
    ST_SINT2 = 3,    // pair closing a 1x1 internal loop
    ST_SINT4 = 4,    // pair closing a 2x2 internal loop
    ST_ASINT12 = 5,  // pair closing a 1x2 or 2x1 internal loop
    ST_BULDGE = 7,   // pair closing a bulge
    ST_LOOP = 8,     // generic internal loop
    ST_EXTLOOP = 9,  // exterior loop: a duplex end
    ST_CLOSING = 10  // no motif: the closing record of a failed computation, or no link
};

struct TNemMessageInfo {
    std::uint8_t state = 0;  // motif code (TColumnState): ST_STACK .. ST_EXTLOOP, ST_CLOSING
    std::int32_t flags = 0;  // flag word of the motif's value: bit 0 error, bits 2..8 codes
    std::int32_t pos1 = -1;  // column of the motif's closing pair, -1 none
    std::int32_t pos2 = -1;  // second column, -1 none
    std::int32_t len1 = 0;   // columns of the motif before pos1 (opening pair excluded)
    std::int32_t len2 = 0;   // the same for pos2
    std::string reason;      // why a computation failed, in words; empty for a motif

    TNemMessageInfo() = default;
    // A record of the given flags and state, not yet placed.
    TNemMessageInfo(std::int32_t f, std::uint8_t st) : state(st), flags(f) {}
    // Places the record at (position, length): pos2 -1.
    void place(std::int32_t position, std::int32_t length) {
        pos1 = position;
        pos2 = -1;
        len1 = length;
    }

    // True when the error bit is clear.
    bool is_ok() const { return (flags & 1) == 0; }
    // True when any code above the error bit is set.
    bool has_warnings() const { return flags > 1; }
    // (start1, start2, end1, end2) of the motif.
    void coordinates(std::int32_t& start1, std::int32_t& start2, std::int32_t& end1,
                     std::int32_t& end2) const;
    // Replaces out with the text form
    // ("\nState=...\nCord=(...)\nResult=...[\nWarnings= {...}][\nReason=...]").
    void to_text(std::string& out) const;
};

}  // namespace NearestNeighbour
