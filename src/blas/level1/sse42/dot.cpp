// SSE4.2-path complex dot products, an order of their own: separate multiply
// and add throughout. (sdot_sse42 is the shared four-lane body, dot.inc.)
#include "blas/level1/dot_impl.h"

namespace QVR_PATH_NS {
namespace {

// Contiguous (both increments 1): blocks of two elements, P = x*y and
// Q = swap(x)*y; 32 elements per step with even blocks into (Pa, Qa) and odd
// blocks into (Pb, Qb), then blocks and a last element into (Pa, Qa).
// Strided: per element re_k and im_k from rounded products, added in order.
template <bool Conj>
float* cdot_sse42(float* result, qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return dot_store(result, 0.0f, 0.0f);
    if (incx != 1 || incy != 1) {
        const float* px = x + 2 * simd::start_of(n, incx);
        const float* py = y + 2 * simd::start_of(n, incy);
        float re = 0.0f, im = 0.0f;
        for (qvr_int k = 0; k < n; ++k) {
            const float* xe = px + 2 * k * incx;
            const float* ye = py + 2 * k * incy;
            if constexpr (Conj) {
                re = re + (xe[0] * ye[0] + xe[1] * ye[1]);
                im = im + (ye[1] * xe[0] - xe[1] * ye[0]);
            } else {
                re = re + (xe[0] * ye[0] - xe[1] * ye[1]);
                im = im + (ye[1] * xe[0] + xe[1] * ye[0]);
            }
        }
        return dot_store(result, re, im);
    }
    dot_cset sa = {_mm_setzero_ps(), _mm_setzero_ps()}, sb = {_mm_setzero_ps(), _mm_setzero_ps()};
    auto blk = [&](dot_cset& t, qvr_int at) { dot_cblock_at<false, false>(t, x + 2 * at, y + 2 * at); };
    qvr_int i = 0;
    for (; n - i >= 32; i += 32) {
        for (int b = 0; b < 16; b += 4) {
            blk(sa, i + 2 * b);
            blk(sb, i + 2 * b + 2);
            blk(sa, i + 2 * b + 4);
            blk(sb, i + 2 * b + 6);
        }
    }
    for (; n - i >= 2; i += 2) blk(sa, i);
    if (i < n) dot_cblock(sa, simd::f4::load_elem(x + 2 * i), simd::f4::load_elem(y + 2 * i));
    __m128 p = _mm_add_ps(sa.p, sb.p);  // rr0, ii0, rr1, ii1
    __m128 q = _mm_add_ps(sa.q, sb.q);  // ir0, ri0, ir1, ri1
    alignas(16) float a[4], b[4];
    _mm_store_ps(a, _mm_add_ps(p, _mm_movehl_ps(p, p)));  // P0 + P2, P1 + P3
    _mm_store_ps(b, _mm_add_ps(q, _mm_movehl_ps(q, q)));  // Q0 + Q2, Q1 + Q3
    if constexpr (Conj) {
        return dot_store(result, a[0] + a[1], b[1] - b[0]);
    } else {
        return dot_store(result, a[0] - a[1], b[0] + b[1]);
    }
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

float* cdotc_sse42(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                   const qvr_int* incy) {
    return QVR_PATH_NS::cdot_sse42<true>(result, *n, x, *incx, y, *incy);
}

float* cdotu_sse42(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                   const qvr_int* incy) {
    return QVR_PATH_NS::cdot_sse42<false>(result, *n, x, *incx, y, *incy);
}

}  // namespace qvr
