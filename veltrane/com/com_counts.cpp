/*
 * Keeps the library's two shared counters behind accessor functions; constructors and destructors
 * change the object count through the platform's interlocked increment and decrement.
 */
#include "com/com_counts.h"

#include "platform/platform.h"

namespace NearestNeighbour {

namespace {
std::atomic<std::int32_t> g_objects{0};
std::atomic<std::int32_t> g_locks{0};
}  // namespace

std::atomic<std::int32_t>& object_count() { return g_objects; }
std::atomic<std::int32_t>& lock_count() { return g_locks; }

void object_created() { Platform::interlocked_increment(g_objects); }
void object_destroyed() { Platform::interlocked_decrement(g_objects); }

}  // namespace NearestNeighbour
