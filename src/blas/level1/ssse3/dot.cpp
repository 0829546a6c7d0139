// SSSE3-path dot products (the path also has SSE3's duplicating loads).
#include "blas/level1/dot_impl.h"

namespace QVR_PATH_NS {
namespace {

// Real: element i of a unit-stride walk (counted from the first element read)
// goes to partial sum S(i mod 8), and the result is S0 + S1 + ... + S7 added
// from the left, whatever the alignment. The eight sums are the lanes of A
// (S0..S3) and B (S4..S7) seen from the lane that holds element 0: up to three
// leading elements fill the top lanes of B until the governing vector (x when
// x and y share their offset within 16 bytes, else y) is 16-byte aligned,
// then groups of four alternate between A and B with aligned loads of the
// governing vector, and the last 0 to 3 elements go into the lanes that come
// next. A governing vector that is not 4-byte aligned takes the strided path.
// Strided: even-numbered elements into E, odd ones into O, result E + O.
float sdot_ssse3_body(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return 0.0f;
    const bool same = ((simd::addr(x) ^ simd::addr(y)) & 15) == 0;
    const uintptr_t gov = same ? simd::addr(x) : simd::addr(y);
    if (dot_unit_pair(incx, incy) && (gov & 3) == 0) {
        const qvr_int lead = qvr_int(((16 - (gov & 15)) & 15) >> 2);
        alignas(16) float ring[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        qvr_int i = 0;
        for (; i < lead && i < n; ++i) ring[8 - lead + i] = ring[8 - lead + i] + x[i] * y[i];
        __m128 a = _mm_load_ps(ring), b = _mm_load_ps(ring + 4);
        // y is now 16-byte aligned in either case (it is the governing vector,
        // or it shares x's offset); x only when the offsets agree.
        auto prod = [&](qvr_int at) { return _mm_mul_ps(_mm_loadu_ps(x + at), _mm_load_ps(y + at)); };
        for (; n - i >= 32; i += 32) {
            a = _mm_add_ps(a, prod(i));
            b = _mm_add_ps(b, prod(i + 4));
            a = _mm_add_ps(a, prod(i + 8));
            b = _mm_add_ps(b, prod(i + 12));
            a = _mm_add_ps(a, prod(i + 16));
            b = _mm_add_ps(b, prod(i + 20));
            a = _mm_add_ps(a, prod(i + 24));
            b = _mm_add_ps(b, prod(i + 28));
        }
        for (; n - i >= 8; i += 8) {
            a = _mm_add_ps(a, prod(i));
            b = _mm_add_ps(b, prod(i + 4));
        }
        int turn = 0;
        if (n - i >= 4) {
            a = _mm_add_ps(a, prod(i));
            i += 4;
            turn = 1;
        }
        _mm_store_ps(ring, a);
        _mm_store_ps(ring + 4, b);
        for (int lane = 0; i < n; ++i, ++lane) ring[4 * turn + lane] = ring[4 * turn + lane] + x[i] * y[i];
        const int first = int((8 - lead) & 7);  // the lane of element 0
        float r = ring[first];
        for (int j = 1; j < 8; ++j) r = r + ring[(first + j) & 7];
        return r;
    }
    const float* px = x + simd::start_of(n, incx);
    const float* py = y + simd::start_of(n, incy);
    float e = 0.0f, o = 0.0f;
    qvr_int k = 0;
    for (; k + 1 < n; k += 2) {
        e = e + px[k * incx] * py[k * incy];
        o = o + px[(k + 1) * incx] * py[(k + 1) * incy];
    }
    if (k < n) e = e + px[k * incx] * py[k * incy];
    return e + o;
}

// Complex: products by duplicating the real and the imaginary parts of x,
// R = dup(xr)*y (rr, ri per element) and I = dup(xi)*y (ir, ii). Unit stride
// needs x 8-byte aligned: one leading element into set 0 when x is not
// 16-byte aligned, then blocks of two elements alternately into set 0 and
// set 1, a last element into set 0. Strided: even-numbered and odd-numbered
// elements in two accumulators.
template <bool Conj>
float* cdot_body_ssse3_impl(float* result, qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return dot_store(result, 0.0f, 0.0f);
    if (dot_unit_pair(incx, incy) && (simd::addr(x) & 7) == 0) {
        __m128 rs[2] = {_mm_setzero_ps(), _mm_setzero_ps()}, is[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
        auto block = [&](int set, __m128 xv, __m128 yv) {
            rs[set] = _mm_add_ps(rs[set], _mm_mul_ps(_mm_moveldup_ps(xv), yv));
            is[set] = _mm_add_ps(is[set], _mm_mul_ps(_mm_movehdup_ps(xv), yv));
        };
        qvr_int i = 0;
        if ((simd::addr(x) & 15) != 0) {
            block(0, simd::f4::load_elem(x), simd::f4::load_elem(y));
            i = 1;
        }
        // x is now 16-byte aligned; y too when the offsets agree.
        auto ly = [&](qvr_int at) { return _mm_loadu_ps(y + 2 * at); };
        for (; n - i >= 4; i += 4) {
            block(0, _mm_load_ps(x + 2 * i), ly(i));
            block(1, _mm_load_ps(x + 2 * i + 4), ly(i + 2));
        }
        if (n - i >= 2) {
            block(0, _mm_load_ps(x + 2 * i), ly(i));
            i += 2;
        }
        if (i < n) block(0, simd::f4::load_elem(x + 2 * i), simd::f4::load_elem(y + 2 * i));
        __m128 r = _mm_add_ps(rs[0], rs[1]);  // rr0, ri0, rr1, ri1
        __m128 m = _mm_add_ps(is[0], is[1]);  // ir0, ii0, ir1, ii1
        alignas(16) float a[4], b[4];
        _mm_store_ps(a, _mm_add_ps(r, _mm_movehl_ps(r, r)));  // rr0 + rr1, ri0 + ri1
        _mm_store_ps(b, _mm_add_ps(m, _mm_movehl_ps(m, m)));  // ir0 + ir1, ii0 + ii1
        if constexpr (Conj) {
            return dot_store(result, a[0] + b[1], a[1] - b[0]);
        } else {
            return dot_store(result, a[0] - b[1], a[1] + b[0]);
        }
    }
    const float* px = x + 2 * simd::start_of(n, incx);
    const float* py = y + 2 * simd::start_of(n, incy);
    float acc[2][4] = {};  // per parity: rr, ii, ri, ir
    for (qvr_int k = 0; k < n; ++k) {
        const float* xe = px + 2 * k * incx;
        const float* ye = py + 2 * k * incy;
        float* s = acc[k & 1];
        s[0] = s[0] + xe[0] * ye[0];
        s[1] = s[1] + xe[1] * ye[1];
        s[2] = s[2] + xe[0] * ye[1];
        s[3] = s[3] + xe[1] * ye[0];
    }
    const float rr = acc[0][0] + acc[1][0], ii = acc[0][1] + acc[1][1];
    const float ri = acc[0][2] + acc[1][2], ir = acc[0][3] + acc[1][3];
    if constexpr (Conj) {
        return dot_store(result, rr + ii, ri - ir);
    } else {
        return dot_store(result, rr - ii, ri + ir);
    }
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

float sdot_ssse3(const qvr_int* n, const float* x, const qvr_int* incx, const float* y, const qvr_int* incy) {
    return QVR_PATH_NS::sdot_ssse3_body(*n, x, *incx, y, *incy);
}

float* cdotc_body_ssse3(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                        const qvr_int* incy) {
    return QVR_PATH_NS::cdot_body_ssse3_impl<true>(result, *n, x, *incx, y, *incy);
}

float* cdotu_body_ssse3(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                        const qvr_int* incy) {
    return QVR_PATH_NS::cdot_body_ssse3_impl<false>(result, *n, x, *incx, y, *incy);
}

float* cdotc_ssse3(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                   const qvr_int* incy) {
    return cdotc_body_ssse3(result, n, x, incx, y, incy);
}

float* cdotu_ssse3(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                   const qvr_int* incy) {
    return cdotu_body_ssse3(result, n, x, incx, y, incy);
}

}  // namespace qvr
