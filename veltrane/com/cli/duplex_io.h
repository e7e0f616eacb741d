#pragma once
// Text side of the veltrane command-line client: strand conversion, batch lines and
// the tab-separated result table.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "veltrane/veltrane.h"

namespace veltrane_cli {

// Turns a partner strand written 5'->3' into the aligned convention under strand 1:
// reversed, then complemented letter by letter (a<->t, c<->g, i stays i, other letters
// kept for the library to judge). False with a reason when it holds a gap.
bool partner_to_aligned(std::string_view partner, std::string& aligned, std::string& error);

// One batch line split at its tabs: id, strand 1, strand 2. False with a reason otherwise.
bool split_batch_line(std::string_view line, std::string_view& id, std::string_view& strand1,
                      std::string_view& strand2, std::string& error);

// What the reaction answered for one duplex.
struct TDuplexValues {
    int valid = 0;
    float dGdH[2] = {0, 0};           // kcal/mol
    float corrected[2] = {0, 0};      // kcal/mol, MChip-corrected
    float dS = 0;                     // kcal/(mol K)
    float Tm = 0;                     // degrees C
    std::int32_t messages = 0;        // number of messages
};

// Computes one duplex with reaction and reads every derived value; the packet is
// handed back to the caller when packet is not null, else released.
TDuplexValues compute(IMeltReaction* reaction, const std::string& strand1,
                      const std::string& strand2, INemMessagePacket** packet);

// Buffered writer of the result table: no flush per line.
class TTableWriter {
public:
    explicit TTableWriter(std::FILE* out);
    ~TTableWriter();
    TTableWriter(const TTableWriter&) = delete;
    TTableWriter& operator=(const TTableWriter&) = delete;

    void header();                                                 // the column names
    void row(std::string_view id, const TDuplexValues& v);         // one computed duplex
    void malformed_row(std::string_view id);                       // a line that was not computed
    bool flush();                                                  // writes what is buffered

private:
    void fixed(float value, int decimals);
    std::FILE* out_;
    std::string buf_;
};

// Header line of the batch table.
extern const char* const kBatchHeader;

}  // namespace veltrane_cli
