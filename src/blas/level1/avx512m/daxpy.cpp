// Double axpy of the many-core AVX-512 path: fused, no test of alpha and no
// alignment peel: passes of 64 elements with prefetching by length, then 32,
// 16 and 8, then a masked tail; other increments go to the strided loop of the
// AVX-512 member. (saxpy_avx512m is the AVX-512 member with second-level
// prefetching on long vectors, from the manifest.)
#include "blas/level1/axpy.h"
#include "blas/level1/axpy_impl.h"

namespace QVR_PATH_NS {
namespace {

using namespace l1ax;

// Pf 0: no prefetching (n <= 1024); 1: each pass prefetches the eight lines of
// x and of y 1408 bytes ahead to all levels (n <= 16384); 2: besides, the
// eight lines 4096 bytes ahead to the second level.
template <int Pf>
void daxpy_unit(qvr_int n, double a, const double* x, double* y) {
    const __m512d va = _mm512_set1_pd(a);
    auto op = [&](qvr_int at) { d8::store(y + at, d8::fmadd(va, d8::load(x + at), d8::load(y + at))); };
    qvr_int i = 0;
    for (; n - i >= 64; i += 64) {
        if constexpr (Pf >= 1) {
            prefetch_lines<_MM_HINT_T0>(x + i + 176, 8);
            prefetch_lines<_MM_HINT_T0>(y + i + 176, 8);
        }
        if constexpr (Pf >= 2) {
            prefetch_lines<_MM_HINT_T1>(x + i + 512, 8);
            prefetch_lines<_MM_HINT_T1>(y + i + 512, 8);
        }
        __m512d r[8];
        #pragma GCC unroll 16
        for (int k = 0; k < 8; ++k) r[k] = d8::fmadd(va, d8::load(x + i + 8 * k), d8::load(y + i + 8 * k));
        #pragma GCC unroll 16
        for (int k = 0; k < 8; ++k) d8::store(y + i + 8 * k, r[k]);
    }
    #pragma GCC unroll 16
    for (int c = 32; c >= 8; c /= 2) {
        if (n - i >= c) {
            #pragma GCC unroll 16
            for (int k = 0; k < c; k += 8) op(i + k);
            i += c;
        }
    }
    if (i < n) {
        const __mmask8 m = d8::mask(n - i);
        d8::mstore(y + i, m, d8::fmadd(va, d8::mload(x + i, m), d8::mload(y + i, m)));
    }
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

void daxpy_strided_avx512m(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                           const qvr_int* incy) {
    if (*n < 1) return;
    QVR_PATH_NS::l1ax::axpy_strided<true, 4>(*n, *alpha, x, *incx, y, *incy);
}

void daxpy_avx512m(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                   const qvr_int* incy) {
    const qvr_int nn = *n;
    if (nn < 1) return;
    if (*incx != 1 || *incy != 1) {
        daxpy_strided_avx512m(n, alpha, x, incx, y, incy);
        return;
    }
    if (nn <= 1024) QVR_PATH_NS::daxpy_unit<0>(nn, *alpha, x, y);
    else if (nn <= 16384) QVR_PATH_NS::daxpy_unit<1>(nn, *alpha, x, y);
    else QVR_PATH_NS::daxpy_unit<2>(nn, *alpha, x, y);
}

}  // namespace qvr
