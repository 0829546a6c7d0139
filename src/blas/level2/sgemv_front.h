// Front pieces of the single-precision GEMV drivers of the wider paths: the
// beta pass over the leny logical elements of y, and the grouping of y[0]
// times beta leny times when y's stride is 0. The lanes of those powers are
// formed one lane at a time here; a vector multiply rounds each lane on its
// own, so the bits are those of the vector forms.
#pragma once
#include <cstdint>
#include <cstring>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace sgemv_front {

// Beta pass for a nonzero incy, yb the address of logical element 0: beta = 1
// leaves y alone, beta = 0 stores +0.0 without reading, any other beta
// multiplies each element once.
inline void beta_strided(float *yb, qvr_int leny, qvr_int incy, float beta) {
    if (leny < 1 || beta == 1.0f)
        return;
    if (incy == 1) {
        if (beta == 0.0f) {
            std::memset(yb, 0, sizeof(float) * static_cast<size_t>(leny));
            return;
        }
        for (qvr_int k = 0; k < leny; ++k)
            yb[k] = yb[k] * beta;
        return;
    }
    if (beta == 0.0f) {
        for (qvr_int k = 0; k < leny; ++k)
            yb[k * incy] = 0.0f;
    } else {
        for (qvr_int k = 0; k < leny; ++k)
            yb[k * incy] = yb[k * incy] * beta;
    }
}

// 16 lanes from 1: twice beta per 32 factors, then lane l once for each of
// l and l + 16 below leny mod 32.
inline void lanes16(float *lane, qvr_int leny, float beta) {
    for (int l = 0; l < 16; ++l)
        lane[l] = 1.0f;
    for (qvr_int s = 0; s < leny / 32; ++s)
        for (int l = 0; l < 16; ++l)
            lane[l] = (lane[l] * beta) * beta;
    const qvr_int r = leny % 32;
    for (int l = 0; l < 16; ++l) {
        if (l < r)
            lane[l] = lane[l] * beta;
        if (l + 16 < r)
            lane[l] = lane[l] * beta;
    }
}

// The AVX-512 server path: the lanes multiplied in the order of the
// reduction tree (l with l + 8, l + 4, l + 2, l + 1), then y[0] by that.
inline float power_avx512(float y0, qvr_int leny, float beta) {
    float lane[16];
    lanes16(lane, leny, beta);
    for (int h = 8; h >= 1; h /= 2)
        for (int l = 0; l < h; ++l)
            lane[l] = lane[l] * lane[l + h];
    return y0 * lane[0];
}

// The many-core path: p(l) = lane l * lane l + 8, then
// ((p0 p6)(p2 p4))((p1 p7)(p3 p5)), then y[0] by that.
inline float power_avx512m(float y0, qvr_int leny, float beta) {
    float lane[16], p[8];
    lanes16(lane, leny, beta);
    for (int l = 0; l < 8; ++l)
        p[l] = lane[l] * lane[l + 8];
    return y0 * (((p[0] * p[6]) * (p[2] * p[4])) * ((p[1] * p[7]) * (p[3] * p[5])));
}

// The AVX2 path: 8 lanes (y[0], 1, ...), twice beta per 16 factors,
// p(l) = lane l * lane l + 4, (p0 p2)(p1 p3), then beta once for each of the
// leny mod 16 factors left.
inline float power_avx2(float y0, qvr_int leny, float beta) {
    float lane[8] = {y0, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    for (qvr_int s = 0; s < leny / 16; ++s)
        for (int l = 0; l < 8; ++l)
            lane[l] = (lane[l] * beta) * beta;
    float p[4];
    for (int l = 0; l < 4; ++l)
        p[l] = lane[l] * lane[l + 4];
    float r = (p[0] * p[2]) * (p[1] * p[3]);
    for (qvr_int s = 0; s < leny % 16; ++s)
        r = r * beta;
    return r;
}

// The AVX and SSE4.2 paths (W = 8 or 4 lanes): fewer than 2W factors one
// after the other; otherwise W lanes (y[0], 1, ...), twice beta per 2W
// factors, multiplied together in the pattern of the lane reduction
// ((L0 L4)(L2 L6))((L1 L5)(L3 L7)) or (L0 L2)(L1 L3), then beta once for each
// factor left.
template <int W>
inline float power_w(float y0, qvr_int leny, float beta) {
    if (leny < 2 * W) {
        for (qvr_int s = 0; s < leny; ++s)
            y0 = y0 * beta;
        return y0;
    }
    float lane[W];
    lane[0] = y0;
    for (int l = 1; l < W; ++l)
        lane[l] = 1.0f;
    for (qvr_int s = 0; s < leny / (2 * W); ++s)
        for (int l = 0; l < W; ++l)
            lane[l] = (lane[l] * beta) * beta;
    float r;
    if constexpr (W == 8)
        r = ((lane[0] * lane[4]) * (lane[2] * lane[6])) * ((lane[1] * lane[5]) * (lane[3] * lane[7]));
    else
        r = (lane[0] * lane[2]) * (lane[1] * lane[3]);
    for (qvr_int s = 0; s < leny % (2 * W); ++s)
        r = r * beta;
    return r;
}

// The whole beta pass; Power is one of the groupings above.
template <class Power>
inline void beta_pass(float *yb, qvr_int leny, qvr_int incy, float beta, Power power) {
    if (leny < 1 || beta == 1.0f)
        return;
    if (incy == 0) {
        yb[0] = beta == 0.0f ? 0.0f : power(yb[0], leny, beta);
        return;
    }
    beta_strided(yb, leny, incy, beta);
}

// Logical element 0 of a vector of len elements with stride inc.
template <class S>
inline S *elem0(S *v, qvr_int len, qvr_int inc) {
    return inc < 0 ? v + (1 - len) * inc : v;
}

}  // namespace sgemv_front
}  // namespace QVR_PATH_NS
