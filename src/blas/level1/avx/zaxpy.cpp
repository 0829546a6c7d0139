// Complex double axpy of the AVX path: form S, the inner terms made by one
// add-subtract of (ar*xr, ar*xi) and (ai*xi, ai*xr), then added to y. Unit
// stride: with x and y at one offset within 32 bytes (x 16-byte aligned, n >= 4)
// one element aligns y and the passes of 16 run aligned with prefetching;
// otherwise unaligned passes of 16. Strided: 16 per step.
#include "blas/level1/axpy.h"
#include "blas/level1/axpy_impl.h"

namespace QVR_PATH_NS {
namespace {

using namespace l1ax;

struct avx_forms {
    __m256d ar4, ai4;
    __m128d ar2, ai2;
    avx_forms(double ar, double ai)
        : ar4(_mm256_set1_pd(ar)), ai4(_mm256_set1_pd(ai)), ar2(_mm_set1_pd(ar)), ai2(_mm_set1_pd(ai)) {}
    template <class O> static typename O::V op(typename O::V ar, typename O::V ai, typename O::V x, typename O::V y) {
        return O::add(y, O::addsub(O::mul(ar, x), O::mul(ai, O::swap_pairs(x))));
    }
    __m256d op(__m256d x, __m256d y) const { return op<d4>(ar4, ai4, x, y); }
    __m128d op(__m128d x, __m128d y) const { return op<d2>(ar2, ai2, x, y); }
};

void zaxpy_unit(qvr_int n, const avx_forms& f, const double* x, double* y) {
    auto one = [&](qvr_int at) { d2::store(y + 2 * at, f.op(d2::load(x + 2 * at), d2::load(y + 2 * at))); };
    auto vec = [&](qvr_int at) { d4::store(y + 2 * at, f.op(d4::load(x + 2 * at), d4::load(y + 2 * at))); };
    qvr_int i = 0;
    if (addr(x) % 32 == addr(y) % 32 && addr(x) % 16 == 0 && n >= 4) {
        if (addr(y) % 32) one(i++);
        for (; n - i >= 16; i += 16) {
            prefetch_lines<_MM_HINT_T0>(reinterpret_cast<const char*>(x + 2 * i) + 256, 4);
            prefetch_lines<_MM_HINT_T0>(reinterpret_cast<const char*>(y + 2 * i) + 256, 4);
            #pragma GCC unroll 16
            for (int k = 0; k < 16; k += 2) {
                double* yp = y + 2 * (i + k);
                _mm256_store_pd(yp, f.op(_mm256_load_pd(x + 2 * (i + k)), _mm256_load_pd(yp)));
            }
        }
    } else {
        for (; n - i >= 16; i += 16)
            #pragma GCC unroll 16
            for (int k = 0; k < 16; k += 2) vec(i + k);
    }
    const qvr_int r = n - i;
    #pragma GCC unroll 16
    for (int b = 8; b >= 2; b /= 2) {
        if (r & b) {
            #pragma GCC unroll 16
            for (int k = 0; k < b; k += 2) vec(i + k);
            i += b;
        }
    }
    if (r & 1) one(i);
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

void zaxpy_avx(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
               const qvr_int* incy) {
    using namespace QVR_PATH_NS::l1ax;
    const qvr_int nn = *n;
    const double ar = alpha[0], ai = alpha[1];
    if (nn < 1 || (ar == 0.0 && ai == 0.0)) return;
    const QVR_PATH_NS::avx_forms f(ar, ai);
    if (*incx == 1 && *incy == 1) QVR_PATH_NS::zaxpy_unit(nn, f, x, y);
    else cx_strided<d2, 16>(nn, x, *incx, y, *incy, [&](__m128d xv, __m128d yv) { return f.op(xv, yv); });
}

}  // namespace qvr
