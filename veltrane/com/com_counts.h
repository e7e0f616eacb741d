#pragma once
// Library-wide counts that decide when the library may be unloaded.
#include <atomic>
#include <cstdint>

namespace NearestNeighbour {

// Live reaction, packet and message objects.
std::atomic<std::int32_t>& object_count();
// Balance of IClassFactory::LockServer calls.
std::atomic<std::int32_t>& lock_count();

// Counts one more live object (called by each constructor).
void object_created();
// Counts one object less (called by each destructor).
void object_destroyed();

}  // namespace NearestNeighbour
