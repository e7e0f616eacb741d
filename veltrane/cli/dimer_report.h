#pragma once
// The report forms of `veltrane dimer`: the pairing drawn as designers read it (text), a
// tab-separated table and JSON, for one pair and for the rows of a batch.
#include <string>
#include <string_view>

#include "cli/report_forms.h"

namespace veltrane_cli {

// What the library answered for one pair of strands searched for their most stable pairing.
struct TDimerValues {
    std::string strand1, strand2;    // as given, both 5'->3' (strand 2 = strand 1: self-dimer)
    std::string mode;                // any, end1, end2
    TDuplexValues values;            // valid, dG, dH, dS, Tm
    std::string aligned1, aligned2;  // the pairing: strand 1 over the aligned strand 2
    int start1 = 0, end1 = 0;        // paired letters of strand 1, from 1 (0: none)
    int start2 = 0, end2 = 0;        // of strand 2 numbered 5'->3' (0: none)
    std::string reason;              // why the result is not valid; empty when valid
};

// Header line of the dimer table.
extern const char* const kDimerHeader;

// The pairing drawn: strand 1 5'->3' above strand 2 3'->5', '|' between Watson-Crick pairs and
// ':' between G.T pairs; empty when there is no pairing.
std::string dimer_drawing(const TDimerValues& v);

// The report of one pair in the given form.
std::string dimer_report(const TDimerValues& v, TFormat format);

// One batch row: a table row, or a JSON object on one line.
void append_dimer_row(std::string& out, TFormat format, std::string_view id, const TDimerValues& v);

// One batch row of a line that was not searched, with the reason.
void append_dimer_malformed_row(std::string& out, TFormat format, std::string_view id,
                                std::string_view why);

}  // namespace veltrane_cli
