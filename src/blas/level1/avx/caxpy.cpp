// Complex single axpy of the AVX path. Every element: the two rounded products
// combined by one alternating subtract-and-add, then y added:
//   yr' = rnd(rnd(rnd(ar*xr) - rnd(ai*xi)) + yr), yi' = rnd(rnd(rnd(ar*xi) + rnd(ai*xr)) + yi).
// Unit stride: when x and y share their offset within 32 bytes, a short head
// aligns both and the blocks of 32 prefetch ahead; otherwise every 4-element
// vector is moved as two 16-byte halves. Strided: 32 elements per step.
#include "blas/level1/axpy_impl.h"

namespace QVR_PATH_NS {
namespace {

using namespace l1ax;

struct avx_forms {
    __m256 ar8, ai8;
    __m128 ar4, ai4;
    avx_forms(float ar, float ai)
        : ar8(_mm256_set1_ps(ar)), ai8(_mm256_set1_ps(ai)), ar4(_mm_set1_ps(ar)), ai4(_mm_set1_ps(ai)) {}
    template <class O> static typename O::V op(typename O::V ar, typename O::V ai, typename O::V x, typename O::V y) {
        return O::add(O::addsub(O::mul(ar, x), O::mul(ai, O::swap_pairs(x))), y);
    }
    __m256 op(__m256 x, __m256 y) const { return op<f8>(ar8, ai8, x, y); }
    __m128 op(__m128 x, __m128 y) const { return op<f4>(ar4, ai4, x, y); }
};

void caxpy_unit(qvr_int n, const avx_forms& f, const float* x, float* y) {
    auto one = [&](qvr_int at) { f4::store_elem(y + 2 * at, f.op(f4::load_elem(x + 2 * at), f4::load_elem(y + 2 * at))); };
    auto two = [&](qvr_int at) { f4::store(y + 2 * at, f.op(f4::load(x + 2 * at), f4::load(y + 2 * at))); };
    const bool together = addr(x) % 32 == addr(y) % 32 && addr(x) % 8 == 0 && n >= 4;
    qvr_int i = 0;
    if (together) {
        switch (addr(y) % 32) {
        case 8: one(0); two(1); i = 3; break;
        case 16: two(0); i = 2; break;
        case 24: one(0); i = 1; break;
        default: break;
        }
    }
    const qvr_int m = n - i;
    // A 4-element vector: aligned when x and y were brought together, else
    // moved as two 16-byte halves.
    auto four = [&](qvr_int at) {
        const float* xp = x + 2 * at;
        float* yp = y + 2 * at;
        if (together) {
            _mm256_store_ps(yp, f.op(_mm256_load_ps(xp), _mm256_load_ps(yp)));
        } else {
            const __m256 xv = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(xp)), _mm_loadu_ps(xp + 4), 1);
            const __m256 yv = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(yp)), _mm_loadu_ps(yp + 4), 1);
            const __m256 r = f.op(xv, yv);
            _mm_storeu_ps(yp, _mm256_castps256_ps128(r));
            _mm_storeu_ps(yp + 4, _mm256_extractf128_ps(r, 1));
        }
    };
    const qvr_int end = i + m / 32 * 32;
    if (together) {
        for (; i < end; i += 32) {
            const char* xp = reinterpret_cast<const char*>(x + 2 * i);
            const char* yp = reinterpret_cast<const char*>(y + 2 * i);
            prefetch_lines<_MM_HINT_T0>(xp + 256, 4);
            prefetch_lines<_MM_HINT_T0>(yp + 256, 4);
            #pragma GCC unroll 16
            for (int k = 0; k < 32; k += 4) four(i + k);
        }
    } else {
        for (; i < end; i += 32)
            #pragma GCC unroll 16
            for (int k = 0; k < 32; k += 4) four(i + k);
    }
    #pragma GCC unroll 16
    for (int b = 16; b >= 4; b /= 2) {
        if (m & b) {
            #pragma GCC unroll 16
            for (int k = 0; k < b; k += 4) four(i + k);
            i += b;
        }
    }
    if (m & 2) {
        two(i);
        i += 2;
    }
    if (m & 1) one(i);
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

void caxpy_avx(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
               const qvr_int* incy) {
    using namespace QVR_PATH_NS::l1ax;
    const qvr_int nn = *n;
    const float ar = alpha[0], ai = alpha[1];
    if (nn < 1 || (ar == 0.0f && ai == 0.0f)) return;
    const QVR_PATH_NS::avx_forms f(ar, ai);
    if (*incx == 1 && *incy == 1) QVR_PATH_NS::caxpy_unit(nn, f, x, y);
    else cx_strided<f4, 32>(nn, x, *incx, y, *incy, [&](__m128 xv, __m128 yv) { return f.op(xv, yv); });
}

}  // namespace qvr
