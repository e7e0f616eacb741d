/* Result of one dimer search through IMeltDimer: the 56-byte little-endian record of the most
   stable pairing found between two strands. Usable from C and C++. */
#ifndef VELTRANE_TDIMERRECORD_H
#define VELTRANE_TDIMERRECORD_H

#include <stdint.h>

#include "TDuplexRecord.h"

typedef struct TDimerRecord {
    TDuplexRecord duplex;    /* offset 0: as compute_duplexes gives it for the pairing found
                                (columns: those of the aligned pair written) */
    int32_t start1;          /* offset 36: first paired letter of strand 1, from 1 (0: none) */
    int32_t end1;            /* offset 40: last paired letter of strand 1 (0: none) */
    int32_t start2;          /* offset 44: first paired letter of strand 2 numbered 5'->3' as
                                given (0: none) */
    int32_t end2;            /* offset 48: last paired letter of strand 2 (0: none) */
    uint32_t aligned_length; /* offset 52: columns of the aligned pair written (0: none) */
} TDimerRecord;

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(TDimerRecord) == 56, "TDimerRecord is a 56-byte record");
static_assert(offsetof(TDimerRecord, start1) == 36, "start1 at offset 36");
static_assert(offsetof(TDimerRecord, aligned_length) == 52, "aligned_length at offset 52");
#endif

#endif /* VELTRANE_TDIMERRECORD_H */
