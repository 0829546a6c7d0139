// What the wide complex double GEMV members (avx2, avx512, avx512m) share:
// the front (trans, quick returns, start elements of negative increments,
// the beta test), element moves, the complex products in their fused split
// form, and the blocked scheme on the shared front of gemv_blocked.h.
//
// Complex product u*v with u the split factor: u is turned into (ur, ur) and
// (ui, ui), v into (vi, vr); the product (ui*vi, ui*vr) is rounded, then one
// fused operation gives (ur*vr - ui*vi, ur*vi + ui*vr). Only the imaginary
// part depends on which factor is split, so every call site names it.
#pragma once
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "blas/level2/gemv_blocked.h"
#include "blas/level2/zgemv_common.h"
#include "service/qvr_types.h"
#include "service/trans_code.h"

namespace QVR_PATH_NS {
namespace zgemv_wide {

// One complex double at any address, moved as bits.
inline __m128d ld1(const double* p) { return _mm_loadu_pd(p); }
inline void st1(double* p, __m128d v) { _mm_storeu_pd(p, v); }

// u*v, u split, one complex in a 128-bit register.
inline __m128d mul_split(__m128d u, __m128d v) {
    const __m128d ur = _mm_movedup_pd(u), ui = _mm_unpackhi_pd(u, u);
    return _mm_fmaddsub_pd(ur, v, _mm_mul_pd(ui, _mm_shuffle_pd(v, v, 1)));
}

// A split factor prepared once and used on many others.
struct split1 {
    __m128d r, i;
    explicit split1(__m128d u) : r(_mm_movedup_pd(u)), i(_mm_unpackhi_pd(u, u)) {}
    __m128d times(__m128d v) const { return _mm_fmaddsub_pd(r, v, _mm_mul_pd(i, _mm_shuffle_pd(v, v, 1))); }
};

using zgemv_common::is_one;
using zgemv_common::is_zero;

// Element k of a logical vector whose element 0 is at `base`.
inline const double* elem(const double* base, qvr_int k, qvr_int inc) { return base + 2 * k * inc; }
inline double* elem(double* base, qvr_int k, qvr_int inc) { return base + 2 * k * inc; }

// A seven-argument kernel of the blocked front (gemv_blocked.h) made of a
// member's kernel body: K::run(op, rows, cols, alpha, a, lda, x, y).
template <class K, int Op>
inline void kernel7(const qvr_int* r, const qvr_int* c, const double* alpha, const double* a, const qvr_int* lda,
                    const double* x, double* y) {
    K::run(static_cast<qvr::trans_kind>(Op), *r, *c, ld1(alpha), a, *lda, x, y);
}

// The blocked scheme (either increment not 1): 128 columns by 1000 rows
// through the stack areas of the shared front, aligned to Align bytes.
template <class K, int Align>
inline void blocked(qvr::trans_kind op, qvr_int m, qvr_int n, const double* alpha, const double* a, qvr_int lda,
                    const double* x, qvr_int incx, double* y, qvr_int incy) {
    using k7 = gemv_blocked::kernel7<double>;
    const k7 k = op == qvr::trans_none        ? k7(kernel7<K, qvr::trans_none>)
                 : op == qvr::trans_transpose ? k7(kernel7<K, qvr::trans_transpose>)
                                              : k7(kernel7<K, qvr::trans_conjugate>);
    gemv_blocked::product<double, 2, Align>(k, op == qvr::trans_none, m, n, alpha, a, lda, x, incx, y, incy,
                                            false);
}

// The call as the front leaves it: sizes, scalars and logical element 0 of
// both vectors.
struct call {
    qvr::trans_kind op;  // trans_none, trans_transpose, or trans_conjugate for any other letter
    qvr_int m, n, lda, incx, incy, lenx, leny;
    __m128d alpha, beta;
    const double* alpha_p;
    const double* a;
    const double* x;   // as the caller passed them
    double* y;
    const double* x0;  // logical element 0
    double* y0;
};

// The front shared by the family: reads trans, makes the quick returns and
// works out where the vectors start. False when the call ends here; `beta_pass`
// runs between the beta test and the alpha test.
template <class BetaPass>
inline bool front(call& c, const char* trans, const qvr_int* m, const qvr_int* n, const double* alpha,
                  const double* a, const qvr_int* lda, const double* x, const qvr_int* incx, const double* beta,
                  double* y, const qvr_int* incy, BetaPass beta_pass) {
    const zgemv_common::zcase z = zgemv_common::classify(trans);
    c.op = z == zgemv_common::zcase::n ? qvr::trans_none
           : z == zgemv_common::zcase::t ? qvr::trans_transpose : qvr::trans_conjugate;
    c.m = *m;
    if (c.m <= 0) return false;  // a negative size is taken as zero
    c.n = *n;
    if (c.n <= 0) return false;
    const bool alpha_zero = is_zero(alpha), beta_one = is_one(beta);
    if (alpha_zero && beta_one) return false;
    c.alpha = ld1(alpha);
    c.beta = ld1(beta);
    c.lenx = c.op == qvr::trans_none ? c.n : c.m;
    c.leny = c.op == qvr::trans_none ? c.m : c.n;
    c.incx = *incx;
    c.x = x;
    c.x0 = x + 2 * zgemv_common::start_index(c.lenx, c.incx);
    c.incy = *incy;
    c.y = y;
    c.y0 = y + 2 * zgemv_common::start_index(c.leny, c.incy);
    if (!beta_one) beta_pass(c.leny, beta, c.beta, c.y0, c.incy);
    if (alpha_zero) return false;
    c.alpha_p = alpha;
    c.a = a;
    c.lda = *lda;
    return true;
}

}  // namespace zgemv_wide
}  // namespace QVR_PATH_NS
