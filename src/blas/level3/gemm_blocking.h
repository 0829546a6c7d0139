// The blocking of each path's packing GEMM drivers (record in l3_types.h).
// A path's driver reads its own constant, <family>_blocking_<tag>.
//
// The reproducible-mode drivers cut exactly as the baseline ones: their block
// sizes already depend on nothing but m, n and k.
#pragma once
#include "blas/level3/l3_types.h"

namespace qvr {

// Single precision: 8 x 4 register tiles; the short K block first, so that
// beta meets C in the first kernel call and every later block adds.
inline constexpr gemm_blocking sgemm_blocking_sse2 = {
    .kc = 112,
    .mc = 640,
    .nc = 2000,
    .mr = 8,
    .nr = 4,
    .min_dim = 8,
    .remainder_first = true,
    .split_k = false,
    .shallow_k = 0,
    .shallow_mn = 0,
    .shallow_depth = {0, 0, 0},
    .shallow_mc = {0, 0, 0},
    .workspace = {.alignment = 128,
                  .page = 4096,
                  .scratch_per_k = 64,  // a 4-column B panel, every value broadcast to 16 bytes
                  .scratch_gap = 8704,
                  .scratch_align = 128,
                  .scratch_skew = 256,
                  .b_gap = 768,
                  .slack = 17664},
};
inline constexpr gemm_blocking sgemm_blocking_cnr = sgemm_blocking_sse2;

// Double precision: row pairs against slivers of up to 12 columns; beta is
// applied to C before the first block.
inline constexpr gemm_blocking dgemm_blocking_sse2 = {
    .kc = 128,
    .mc = 512,
    .nc = 4992,
    .mr = 2,
    .nr = 4,
    .min_dim = 2,
    .remainder_first = false,
    .split_k = true,
    .shallow_k = 256,
    .shallow_mn = 10000,
    .shallow_depth = {16, 32, 64},
    .shallow_mc = {1536, 1024, 768},
    .workspace = {.alignment = 128,
                  .page = 4096,
                  .scratch_per_k = 192,  // a 12-column sliver as duplicated pairs
                  .scratch_gap = 8704,
                  .scratch_align = 128,
                  .scratch_skew = 640,
                  .b_gap = 768,
                  .slack = 18176},
};
inline constexpr gemm_blocking dgemm_blocking_cnr = dgemm_blocking_sse2;

}  // namespace qvr
