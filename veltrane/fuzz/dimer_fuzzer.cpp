// Fuzz target of the dimer search over the shipped energy data. The input is read as two strands
// (split at the first byte 0xff; none: the self-dimer) over the letters a c g t i (and a few to
// refuse) and a mode. The search never crashes; a pairing it finds is the two strands written
// over each other (gaps aside, strand 2 as its complement reversed), lies within both strands,
// holds the least dG the search computed (strands without inosine), and the duplex computation
// of it does no worse.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dgdh/diagnostics.h"
#include "dimer/dimer.h"
#include "duplex/duplex.h"
#include "fuzz/fuzz_support.h"
#include "nemtor/TNemtor.h"
#include "nemtor/coding.h"

namespace {

using namespace NearestNeighbour;
using veltrane_fuzz::data_directory;
using veltrane_fuzz::require;

// Strand letters: mostly bases, some upper case, inosine and letters to refuse.
char letter(std::uint8_t b) { return "acgtacgtacgtACGTacgtiacgtn-"[b % 27]; }

// The letters of an aligned strand without its gaps.
std::string letters(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '-') out += c;
    return out;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TNemtor model(data_directory());  // loaded once for the whole run
    static TDimerSearch search(model);
    if (size == 0) return 0;
    const auto mode = static_cast<TDimerMode>(data[0] % 3);
    std::string a, b;
    bool second = false;
    for (std::size_t k = 1; k < size && a.size() + b.size() < 160; ++k) {
        if (data[k] == 0xff && !second) {
            second = true;
            continue;
        }
        (second ? b : a) += letter(data[k]);
    }
    if (!second) b = a;
    TDimer d;
    search.search(a, b, mode, d);
    if (!d.value.is_ok()) {
        require(!d.reason.empty(), "a search without result says why");
        require(d.pairs.empty() && d.aligned1.empty(), "and has no pairing");
        return 0;
    }
    require(d.aligned1.size() == d.aligned2.size(), "the aligned strands have one length");
    require(letters(d.aligned1) == lower(a), "aligned strand 1 is strand 1");
    std::string partner;
    for (auto it = d.aligned2.rbegin(); it != d.aligned2.rend(); ++it)
        if (*it != '-') partner += complement(*it);
    require(partner == lower(b), "aligned strand 2 is the complement of strand 2 reversed");
    require(1 <= d.start1 && d.start1 <= d.end1 && d.end1 <= static_cast<int>(a.size()),
            "strand 1's paired letters lie within it");
    require(1 <= d.start2 && d.start2 <= d.end2 && d.end2 <= static_cast<int>(b.size()),
            "strand 2's paired letters lie within it");
    require(mode != TDimerMode::end1 || d.end1 == static_cast<int>(a.size()),
            "end1 pairs the 3' end of strand 1");
    require(mode != TDimerMode::end2 || d.end2 == static_cast<int>(b.size()),
            "end2 pairs the 3' end of strand 2");
    require(std::isfinite(d.value.dG) && std::isfinite(d.value.dH), "the values are numbers");
    // Inosine pairs read differently beside the gaps of a writing than beside their strand
    // neighbours; without inosine the value of the writing is the least the search computed.
    const bool inosine =
        lower(a).find('i') != std::string::npos || lower(b).find('i') != std::string::npos;
    require(inosine || std::fabs(search.min_dG(lower(a), lower(b), mode) - d.value.dG) < 1e-6,
            "the pairing written holds the least dG computed");
    TDiagnosticHold hold;  // the realignment's lines about a pairing it does not take
    TDuplexResult r;
    compute_duplex(model, d.aligned1.data(), d.aligned2.data(),
                   static_cast<std::uint32_t>(d.aligned1.size()), r);
    require(!r.value.is_ok() || r.value.dG <= d.value.dG + 1e-6,
            "the duplex computation of the pairing does no worse");
    return 0;
}
