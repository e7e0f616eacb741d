/* Reaction conditions of a melting reaction: the 28-byte little-endian record
   exchanged with the library. Usable from C and C++. Concentrations in mol/l. */
#ifndef VELTRANE_TREACTIONCONDITIONS_H
#define VELTRANE_TREACTIONCONDITIONS_H

#include <stdint.h>

typedef struct TReactionConditions {
    float Na;            /* offset 0: [Na+], mol/l (default 1.0) */
    float Mg;            /* offset 4: [Mg++], mol/l (default 0) */
    float Olig;          /* offset 8: total oligonucleotide concentration, mol/l (default 0.0001) */
    uint8_t OligCFactor; /* offset 12: 4 = strands at equal concentration, 2 = one strand in twofold
                            excess */
    uint8_t reserved[3]; /* offset 13: never read; copied along with the record */
    float dNTP;          /* offset 16: dNTP concentration, mol/l (default 0) */
    float OligTop;       /* offset 20: concentration of strand 1, mol/l; 0 = not given */
    float OligBot;       /* offset 24: concentration of strand 2, mol/l; 0 = not given */
} TReactionConditions;

/* The conditions of a new reaction object. */
#define VELTRANE_DEFAULT_NA 1.0f       /* [Na+], mol/l */
#define VELTRANE_DEFAULT_MG 0.0f       /* [Mg++], mol/l */
#define VELTRANE_DEFAULT_OLIG 0.0001f  /* total oligonucleotide, mol/l */
#define VELTRANE_DEFAULT_OLIGCFACTOR 4 /* strands at equal concentration */
#define VELTRANE_DEFAULT_DNTP 0.0f     /* dNTP, mol/l */

/* The record of the conditions of a new reaction object (strand concentrations not given). */
static inline TReactionConditions veltrane_default_conditions(void) {
    TReactionConditions c;
    c.Na = VELTRANE_DEFAULT_NA;
    c.Mg = VELTRANE_DEFAULT_MG;
    c.Olig = VELTRANE_DEFAULT_OLIG;
    c.OligCFactor = VELTRANE_DEFAULT_OLIGCFACTOR;
    c.reserved[0] = c.reserved[1] = c.reserved[2] = 0;
    c.dNTP = VELTRANE_DEFAULT_DNTP;
    c.OligTop = 0.0f;
    c.OligBot = 0.0f;
    return c;
}

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(float) == 4, "TReactionConditions needs 32-bit floats");
static_assert(sizeof(TReactionConditions) == 28, "TReactionConditions is a 28-byte record");
static_assert(offsetof(TReactionConditions, Na) == 0, "Na at offset 0");
static_assert(offsetof(TReactionConditions, Mg) == 4, "Mg at offset 4");
static_assert(offsetof(TReactionConditions, Olig) == 8, "Olig at offset 8");
static_assert(offsetof(TReactionConditions, OligCFactor) == 12, "OligCFactor at offset 12");
static_assert(offsetof(TReactionConditions, reserved) == 13, "reserved bytes at offset 13");
static_assert(offsetof(TReactionConditions, dNTP) == 16, "dNTP at offset 16");
static_assert(offsetof(TReactionConditions, OligTop) == 20, "OligTop at offset 20");
static_assert(offsetof(TReactionConditions, OligBot) == 24, "OligBot at offset 24");
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the record is little-endian: a little-endian host is required");
#endif
#endif

#endif /* VELTRANE_TREACTIONCONDITIONS_H */
