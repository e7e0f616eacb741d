/* Result of one duplex computed through IMeltBatch: the 36-byte little-endian record
   that a batch call writes for each duplex. Usable from C and C++. */
#ifndef VELTRANE_TDUPLEXRECORD_H
#define VELTRANE_TDUPLEXRECORD_H

#include <stdint.h>

typedef struct TDuplexRecord {
    uint8_t valid;       /* offset 0: 1 when the result is usable (as IMeltReaction::is_valid) */
    uint8_t reserved[3]; /* offset 1: zero */
    float dG;            /* offset 4: free energy, kcal/mol (0 when not valid) */
    float dH;            /* offset 8: enthalpy, kcal/mol (0 when not valid) */
    float dG_corrected;  /* offset 12: MChip-corrected free energy, kcal/mol */
    float dH_corrected;  /* offset 16: MChip-corrected enthalpy, kcal/mol */
    float dS;            /* offset 20: entropy of the melting temperature, kcal/(mol K) */
    float Tm;            /* offset 24: melting temperature, C; -273.15 when not valid */
    uint32_t columns;    /* offset 28: columns of the given alignment, gap-only columns left out */
    int32_t messages;    /* offset 32: number of messages the computation produced */
} TDuplexRecord;

/* How IMeltBatch2 read one duplex: the 4-byte record written beside its TDuplexRecord. */
typedef struct TDuplexChoice {
    uint8_t factor;             /* offset 0: strand factor of the melting temperature (1, 2 or 4) */
    uint8_t self_complementary; /* offset 1: 1 when strand 1 is its own partner strand */
    uint8_t refused;            /* offset 2: 0, or the message code that refused the strands
                                   (VELTRANE_E_INPUT_NM bad input, VELTRANE_E_LOWID_NM low identity) */
    uint8_t reserved;           /* offset 3: zero */
} TDuplexChoice;

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(TDuplexRecord) == 36, "TDuplexRecord is a 36-byte record");
static_assert(offsetof(TDuplexRecord, dG) == 4, "dG at offset 4");
static_assert(offsetof(TDuplexRecord, Tm) == 24, "Tm at offset 24");
static_assert(offsetof(TDuplexRecord, columns) == 28, "columns at offset 28");
static_assert(offsetof(TDuplexRecord, messages) == 32, "messages at offset 32");
static_assert(sizeof(TDuplexChoice) == 4, "TDuplexChoice is a 4-byte record");
#endif

#endif /* VELTRANE_TDUPLEXRECORD_H */
