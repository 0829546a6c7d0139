// DGEMM inner kernels of the sse42 and ssse3 kernel sets of the older
// framework: the main kernels on whole slivers of packed A and the edge
// kernels on the rows left over. They are declared with the kernel routines
// that choose them (older_members.h); this header names what each one does.
//
// Main kernels, dgemm_inner_<set>_m<mode>_b<beta>[_<alignment>] (the kernel
// routine's first fourteen arguments; the fourteenth is the set's scratch):
//   sets sse42, sse42_aes: packed A in two-row slivers, B in eight-column
//     slivers (then 4, then 4 with three columns or 2 with one or two); a
//     two-row by eight-column register block of straight and lane-swapped
//     pairs of A. The _aes kernels are the second template's and give the
//     same bits.
//   set ssse3: packed A in four-row slivers, B in four-column slivers and one
//     exact-width narrow sliver; every B value duplicated into a pair in the
//     scratch before the depth loop.
//   set ssse3_sse41: packed A in four-row slivers, B in four-column slivers
//     and a narrow one padded to 4 (three columns) or 2 (one or two); pairs of
//     B and their lane-swapped copies, recombined after the depth loop.
//   m2: B packed by the set's B packers (k is the packed depth, a multiple of
//     4); m3: B is op(B) of the caller's matrix (transb "N"/"n" by columns,
//     anything else by rows), packed sliver by sliver into the scratch with
//     +0 in the steps k .. kp - 1 (kp = k rounded up to 4).
//   Every element: s = +0, then s = s + a(i, q) * b(q, j) for q = 0 .. kp - 1,
//   each product rounded; b0: c = s without reading C; b1: c = s + c. _a
//   kernels require C 16-byte aligned with an even ldc, _u ones accept any C.
//   The rows are taken in whole slivers; m is a multiple of the sliver height.
//
// Edge kernels, dgemm_edge_<set> (the kernel routine's first thirteen
// arguments, the mode last): the one row (sse42) or 1 to 3 rows (ssse3) below
// the last whole sliver, A at that sliver, C at its first row; alpha, lda and
// transa are not read. Per column a fixed order of partial sums (see
// kernels/older_dgemm_inner.h); c = s (beta +0 or -0) or c = s + c (any other
// beta, NaN included). dgemm_edge_ssse3_sse41 reads the narrow packed sliver
// padded like its set's B packers write it, dgemm_edge_ssse3 at exact width.
#pragma once
#include "blas/level3/older_members.h"
