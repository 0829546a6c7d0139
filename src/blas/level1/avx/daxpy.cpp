// Double axpy of the AVX path: the product rounded, then the sum; zero alpha
// returns at once. With incy = 0 the products accumulate in vector partial sums
// before y[0] is written once. (saxpy_avx is the SSE4.2 body, from the
// manifest.)
#include "blas/level1/axpy_impl.h"

namespace QVR_PATH_NS {
namespace {

using namespace l1ax;

// incy = 0: s = y[0]; blocks of 16 products into four 4-lane sums (lane 0 of
// the first starting at s), combined as (A + B) + (C + D) and then
// (S0 + S2) + (S1 + S3); groups of four into one 4-lane sum starting at s;
// the last products one at a time; y[0] written once.
void daxpy_accumulate(qvr_int n, double a, const double* x, qvr_int incx, double* y) {
    const double* px = x + start_of(n, incx);
    const __m256d va = _mm256_set1_pd(a);
    auto four = [&](qvr_int i) {
        const __m256d xv = incx == 1 ? _mm256_loadu_pd(px + i)
                                     : _mm256_setr_pd(ld(px + i * incx), ld(px + (i + 1) * incx),
                                                      ld(px + (i + 2) * incx), ld(px + (i + 3) * incx));
        return _mm256_mul_pd(va, xv);
    };
    auto fold = [](__m256d v) {
        alignas(32) double l[4];
        _mm256_store_pd(l, v);
        return (l[0] + l[2]) + (l[1] + l[3]);
    };
    double s = ld(y);
    qvr_int i = 0;
    if (n >= 16) {
        __m256d A = _mm256_setr_pd(s, 0.0, 0.0, 0.0), B = _mm256_setzero_pd(), C = B, D = B;
        for (; n - i >= 16; i += 16) {
            A = _mm256_add_pd(A, four(i));
            B = _mm256_add_pd(B, four(i + 4));
            C = _mm256_add_pd(C, four(i + 8));
            D = _mm256_add_pd(D, four(i + 12));
        }
        s = fold(_mm256_add_pd(_mm256_add_pd(A, B), _mm256_add_pd(C, D)));
    }
    if (n - i >= 4) {
        __m256d E = _mm256_setr_pd(s, 0.0, 0.0, 0.0);
        for (; n - i >= 4; i += 4) E = _mm256_add_pd(E, four(i));
        s = fold(E);
    }
    for (; i < n; ++i) s = s + a * ld(px + i * incx);
    st(y, s);
}

// Both increments 1, x and y 8-byte aligned: single elements until y is
// 32-byte aligned, passes of 64, passes of 16 (short vectors with x and y
// equally aligned), passes of 4, single elements.
void daxpy_unit(qvr_int n, double a, const double* x, double* y) {
    const __m256d va = _mm256_set1_pd(a);
    qvr_int i = min_i(qvr_int((4 - (addr(y) % 32) / 8) % 4), n);
    for (qvr_int k = 0; k < i; ++k) st(y + k, upd_sep(a, ld(x + k), ld(y + k)));
    auto op = [&](qvr_int at) {
        d4::storea(y + at, d4::add(d4::loada(y + at), d4::mul(va, d4::load(x + at))));
    };
    for (; n - i >= 64; i += 64)
        #pragma GCC unroll 16
        for (int k = 0; k < 64; k += 4) op(i + k);
    if (n < 2048 && addr(x) % 32 == addr(y) % 32)
        for (; n - i >= 16; i += 16)
            #pragma GCC unroll 16
            for (int k = 0; k < 16; k += 4) op(i + k);
    for (; n - i >= 4; i += 4) op(i);
    for (; i < n; ++i) st(y + i, upd_sep(a, ld(x + i), ld(y + i)));
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

void daxpy_avx(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
               const qvr_int* incy) {
    using namespace QVR_PATH_NS::l1ax;
    const qvr_int nn = *n, ix = *incx, iy = *incy;
    const double a = *alpha;
    if (nn < 1 || a == 0.0) return;
    if (iy == 0) QVR_PATH_NS::daxpy_accumulate(nn, a, x, ix, y);
    else if (ix == 1 && iy == 1 && addr(x) % 8 == 0 && addr(y) % 8 == 0) QVR_PATH_NS::daxpy_unit(nn, a, x, y);
    else axpy_strided<false, 2>(nn, a, x, ix, y, iy);
}

}  // namespace qvr
