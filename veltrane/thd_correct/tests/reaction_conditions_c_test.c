/* The conditions record compiles as plain C with the same layout. */
#include <stddef.h>

#include "veltrane/TReactionConditions.h"

typedef char check_size[sizeof(TReactionConditions) == 28 ? 1 : -1];
typedef char check_factor[offsetof(TReactionConditions, OligCFactor) == 12 ? 1 : -1];
typedef char check_dntp[offsetof(TReactionConditions, dNTP) == 16 ? 1 : -1];
typedef char check_bot[offsetof(TReactionConditions, OligBot) == 24 ? 1 : -1];

/* Layout as seen by a C translation unit, compared by the C++ tests. */
size_t treactionconditions_c_size(void) { return sizeof(TReactionConditions); }
size_t treactionconditions_c_offset_bot(void) { return offsetof(TReactionConditions, OligBot); }
