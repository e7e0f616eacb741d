// IMeltFold of the reaction object: single strands folded at the reaction's conditions, and
// the net melting temperature of the last duplex with both strands folded.
#include <cstring>
#include <new>
#include <string>

#include "com/TMeltReactionImpl.h"
#include "duplex/duplex.h"
#include "fold/fold.h"

namespace NearestNeighbour {

namespace {

// A strand that forms no structure enters the net melting temperature with this free energy
// (kcal/mol, dH 0): its folding constant exp(-dG / RT) is then 0 in double precision at every
// temperature of the bracket (exp(-1300) and below), so it takes no part, whereas (0, 0) would
// enter with a constant of 1.
constexpr float kNoStructureDG = 1000.0f;

// The record of a folding.
TFoldRecord record(const TFoldResult& f) {
    TFoldRecord r{};
    r.valid = f.energy.is_ok() ? 1 : 0;
    if (!r.valid) return r;
    r.pairs = f.pairs;
    r.dG = f.energy.dG;
    r.dH = f.energy.dH;
    r.dS = f.pairs > 0 ? fold_entropy(f) : 0.0;
    r.Tm = fold_tm(f);
    return r;
}

// Copies the dot-bracket text with its NUL into a caller's buffer (may be null).
void copy_structure(const TFoldResult& f, char* out) {
    if (out == nullptr) return;
    std::memcpy(out, f.structure.data(), f.structure.size());
    out[f.structure.size()] = '\0';
}

}  // namespace

HRESULT TMeltReactionImpl::fold(const char* strand, uint32_t length, TFoldRecord* result,
                                char* structure) {
    if (result == nullptr) return E_POINTER;
    *result = TFoldRecord{};
    if (strand == nullptr) return E_POINTER;
    if (model == nullptr) return E_FAIL;
    try {
        TFoldResult f =
            fold_strand(*folding_model(), strand, length, corrections.salt_entropy_per_pair());
        if (!f.energy.is_ok()) f.structure.assign(length, '.');
        *result = record(f);
        copy_structure(f, structure);
        return result->valid ? S_OK : E_INVALIDARG;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TMeltReactionImpl::getTm_net_folded(const char* strand1, const char* strand2,
                                            uint32_t length, float* result, TFoldRecord* fold1,
                                            TFoldRecord* fold2, char* structure1,
                                            char* structure2) {
    if (result != nullptr) *result = 0;
    if (fold1 != nullptr) *fold1 = TFoldRecord{};
    if (fold2 != nullptr) *fold2 = TFoldRecord{};
    if (result == nullptr || strand1 == nullptr || strand2 == nullptr) return E_POINTER;
    if (model == nullptr) return E_FAIL;
    TFoldResult a, b;
    try {
        const double pair_entropy = corrections.salt_entropy_per_pair();
        const std::string s1 = strand1_molecule(strand1, length),
                          s2 = partner_molecule(strand2, length);
        a = fold_strand(*folding_model(), s1.data(), s1.size(), pair_entropy);
        b = fold_strand(*folding_model(), s2.data(), s2.size(), pair_entropy);
        if (!a.energy.is_ok()) a.structure.assign(s1.size(), '.');
        if (!b.energy.is_ok()) b.structure.assign(s2.size(), '.');
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
    if (fold1 != nullptr) *fold1 = record(a);
    if (fold2 != nullptr) *fold2 = record(b);
    copy_structure(a, structure1);
    copy_structure(b, structure2);
    if (!a.energy.is_ok() || !b.energy.is_ok()) return E_INVALIDARG;
    if (!valid()) return E_FAIL;
    if (a.pairs == 0 && b.pairs == 0) {
        // no structure to compete with the duplex: the two-state melting temperature
        const float tm = getTm(nullptr);
        if (!(tm > -273.15f)) return E_FAIL;
        *result = tm;
        return S_OK;
    }
    const auto given = [](const TFoldResult& f, float* dGdH) {
        dGdH[0] = f.pairs > 0 ? static_cast<float>(f.energy.dG) : kNoStructureDG;
        dGdH[1] = f.pairs > 0 ? static_cast<float>(f.energy.dH) : 0.0f;
    };
    float A[2], B[2];
    given(a, A);
    given(b, B);
    return getTm_net(A, B, result);
}

}  // namespace NearestNeighbour
