// Argument reduction by pi/4 for the single-precision sine and cosine.
#pragma once
#include <cstdint>

namespace qvr {

// For a finite, non-negative x (the callers pass x >= 26353590, bit pattern
// 0x4BC90FDB, and reduce smaller arguments themselves): returns the octant o
// (0..7) and stores r, with x = r + (pi/2) * floor(o / 2) modulo 2 pi to
// double rounding. Only the quadrant (bits 1 and 2 of o) and r are meant to be
// used: just above a multiple of pi/4 the octant may be one lower, with r
// larger by pi/2 to match.
int32_t trig_reduce_pio4_f(float x, double* out);

}  // namespace qvr
