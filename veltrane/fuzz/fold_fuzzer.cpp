// Fuzz target of single-strand folding through IMeltFold over the shipped energy data. The
// input is read as a strand over the letters a c g t (and a few to refuse), folded on its own,
// then as strand 1 of a perfect duplex whose net melting temperature takes both folds. Folding
// never crashes; a folded strand has a balanced dot-bracket structure of its own length, a free
// energy below 0 with finite values when it has pairs, and exactly 0 when it has none.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "com/TMeltReactionImpl.h"
#include "fuzz/fuzz_support.h"
#include "nemtor/TNemtor.h"

namespace {

using NearestNeighbour::TMeltReactionImpl;
using NearestNeighbour::TNemtor;
using veltrane_fuzz::data_directory;
using veltrane_fuzz::require;

// Strand letters: mostly bases, some upper case, a gap and letters to refuse.
char letter(std::uint8_t b) { return "acgtacgtacgtACGTacgtn-i"[b % 23]; }

// Pairs of a dot-bracket text, or -1 when it is not balanced or holds another character.
int balanced_pairs(const std::string& s) {
    int open = 0, pairs = 0;
    for (char c : s) {
        if (c == '(')
            ++open, ++pairs;
        else if (c == ')' && --open < 0)
            return -1;
        else if (c != '(' && c != ')' && c != '.')
            return -1;
    }
    return open == 0 ? pairs : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TNemtor model(data_directory());   // loaded once for the whole run
    const std::size_t n = size > 120 ? 120 : size;  // the search grows as n^3
    std::string s(n, 'a');
    for (std::size_t k = 0; k < n; ++k) s[k] = letter(data[k]);
    TMeltReactionImpl* reaction = new TMeltReactionImpl(&model);
    TFoldRecord rec;
    std::string structure(n + 1, 'x');
    const HRESULT hr = reaction->fold(s.data(), static_cast<uint32_t>(n), &rec, &structure[0]);
    require(hr == S_OK || hr == E_INVALIDARG, "fold returns S_OK or E_INVALIDARG");
    if (hr != S_OK)
        require(structure == std::string(n + 1, 'x'), "a refusal leaves the buffer untouched");
    else
        require(structure[n] == '\0', "the structure is NUL-terminated");
    structure.resize(n);
    if (hr == S_OK) {
        require(rec.valid == 1, "a folded strand is valid");
        require(balanced_pairs(structure) == rec.pairs, "the structure holds the pairs, balanced");
        if (rec.pairs > 0) {
            require(std::isfinite(rec.dG) && rec.dG < 0 && std::isfinite(rec.dH),
                    "a structure has a finite free energy below 0");
        } else {
            require(rec.dG == 0 && rec.dH == 0 && std::isnan(rec.Tm), "no structure: 0 and NaN");
        }
    } else {
        require(rec.valid == 0, "a refused strand is not valid");
    }
    INemMessagePacket* packet = nullptr;
    reaction->compute_duplex(s.data(), s.data(), static_cast<uint32_t>(n), 0, 0, &packet);
    if (packet) packet->Release();
    float tm = 0;
    TFoldRecord f1, f2;
    const HRESULT net = reaction->getTm_net_folded(s.data(), s.data(), static_cast<uint32_t>(n),
                                                   &tm, &f1, &f2, nullptr, nullptr);
    // with a structure the net value comes from the bisection over 0..100 C; without any it is
    // the two-state melting temperature, which has no such bound
    require(net != S_OK || std::isfinite(tm), "a net melting temperature is a number");
    require(net != S_OK || (f1.pairs == 0 && f2.pairs == 0) || (tm >= 0 && tm <= 100),
            "a net melting temperature with a structure lies in 0..100 C");
    reaction->Release();
    return 0;
}
