/* A single strand folded through IMeltFold: the 40-byte little-endian record of its
   minimum-free-energy structure. Usable from C and C++. */
#ifndef VELTRANE_TFOLDRECORD_H
#define VELTRANE_TFOLDRECORD_H

#include <stdint.h>

typedef struct TFoldRecord {
    int32_t
        valid; /* offset 0: 1 when the strand was folded (whether or not it forms a structure) */
    int32_t pairs; /* offset 4: base pairs of the structure; 0 when the strand does not fold */
    double dG; /* offset 8: free energy at 37 C with the salt term of its pairs, kcal/mol (0 when
                  it does not fold) */
    double dH; /* offset 16: enthalpy, kcal/mol (0 when it does not fold) */
    double dS; /* offset 24: entropy (dH - dG) / 310.15, kcal/(mol K) (0 when it does not fold) */
    double Tm; /* offset 32: melting temperature dH / dS, C (independent of concentration);
                  NaN when the strand does not fold */
} TFoldRecord;

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(TFoldRecord) == 40, "TFoldRecord is a 40-byte record");
static_assert(offsetof(TFoldRecord, pairs) == 4, "pairs at offset 4");
static_assert(offsetof(TFoldRecord, dG) == 8, "dG at offset 8");
static_assert(offsetof(TFoldRecord, Tm) == 32, "Tm at offset 32");
#endif

#endif /* VELTRANE_TFOLDRECORD_H */
