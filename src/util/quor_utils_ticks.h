#pragma once
// The wrap-safe millisecond tick measure on which every wait of the program rests.

#include <cstdint>

namespace QuorUtils {

// Given 0: the current tick, never 0 (so 0 can mean "no start taken").
// Given a start tick: milliseconds since then. When the counter wrapped the
// current tick counts as now + 2^32 - 1, one short of the true span, as
// callers have always measured it.
uint32_t ticks_elapsed(uint32_t start);

} // namespace QuorUtils
