// The four-step fused multiply-add of the many-core single-real kernels: one
// accumulator takes the products of four A vectors (k steps 4g .. 4g+3) with
// four consecutive B values, each broadcast to every lane, one fused
// multiply-add per k step and in increasing k order. Every step is rounded
// once, exactly as four plain fused multiply-adds in a row would be, so that a
// kernel built on it gives the same bits as its plain twin.
//
//   QVR_FMA4STEP(V, acc, a0, a1, a2, a3, b)
//     V               a vector type of the SIMD layer (set1, fmadd)
//     acc             the accumulator, updated in place
//     a0 .. a3        the A vectors of k steps 4g .. 4g+3
//     b               pointer to the four B values of the column, in k order
#pragma once

#define QVR_FMA4STEP(V, acc, a0, a1, a2, a3, b)            \
    do {                                                  \
        (acc) = V::fmadd((a0), V::set1((b)[0]), (acc));   \
        (acc) = V::fmadd((a1), V::set1((b)[1]), (acc));   \
        (acc) = V::fmadd((a2), V::set1((b)[2]), (acc));   \
        (acc) = V::fmadd((a3), V::set1((b)[3]), (acc));   \
    } while (0)
