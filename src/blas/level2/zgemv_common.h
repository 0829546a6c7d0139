// What every double-complex GEMV driver shares, y := alpha * op(A) * x + beta * y
// with A m by n column-major and elements of two doubles (real part first):
//
// - the prologue: the case of op from the first letter of trans ("N"/"n" the
//   matrix, "T"/"t" the transpose, anything else the conjugate transpose); a
//   return for m or n not above 0, and for alpha zero with beta one before
//   anything else is read (a scalar is zero when both parts compare equal to
//   0.0, -0.0 included, a NaN part excluded; one when its real part compares
//   equal to 1.0 and its imaginary part to 0.0); the first logical elements of
//   x and y (a negative increment starts at the far end of the stored vector);
// - the beta pass, only when beta is not one: beta zero stores +0 without
//   reading y, so NaN and infinity are cleared; any other beta multiplies each
//   element in place, the complex product formed by the driver's own `Mul`.
//   A zero incy zeroes the one element once, or multiplies it leny times;
// - the blocked scheme of the drivers whose kernels take unit strides only
//   (gemv_blocked.h): for m above 1000 a transposed column reaches y in one
//   piece per row block.
//
// Compiled in path units: everything here lives in the path's namespace.
#pragma once
#include <cstdint>

#include "blas/level2/gemv_blocked.h"
#include "service/qvr_types.h"
#include "service/trans_code.h"

namespace QVR_PATH_NS {
namespace zgemv_common {

enum class zcase { n, t, c };

// The leaf-kernel form of the unit-stride drivers: y += alpha * op(A) * x
// on contiguous x and y, m and n at least 1.
using unit_kernel = void (*)(const qvr_int *m, const qvr_int *n, const double *alpha, const double *a,
                             const qvr_int *lda, const double *x, double *y);

inline zcase classify(const char *trans) {
    switch (qvr::trans_code(trans)) {
    case qvr::trans_none: return zcase::n;
    case qvr::trans_transpose: return zcase::t;
    default: return zcase::c;
    }
}

inline bool is_zero(const double *v) { return v[0] == 0.0 && v[1] == 0.0; }
inline bool is_one(const double *v) { return v[0] == 1.0 && v[1] == 0.0; }

// The call after the prologue. x and y point at their first logical elements
// (each element two doubles: logical element t is x + 2 * t * incx); x0 and
// y0 are the arrays as the caller passed them.
struct zgemv_frame {
    zcase op;
    qvr_int m, n, lda, incx, incy, lenx, leny;
    const double *x;
    double *y;
    const double *x0;
    double *y0;
};

// Logical element 0 of a vector of len elements with increment inc.
inline qvr_int start_index(qvr_int len, qvr_int inc) { return inc > 0 ? 0 : -(len - 1) * inc; }

// The plain product of the older paths: (yr*br - yi*bi) + (yr*bi + yi*br)i,
// every product and sum rounded on its own.
struct separate_mul {
    static inline void apply(double *v, const double *b) {
        const double yr = v[0], yi = v[1];
        const double re = yr * b[0] - yi * b[1];
        const double im = yr * b[1] + yi * b[0];
        v[0] = re;
        v[1] = im;
    }
};

template <class Mul>
inline void beta_pass(qvr_int leny, const double *beta, double *y, qvr_int incy) {
    if (is_zero(beta)) {
        if (incy == 0) {
            y[0] = 0.0;
            y[1] = 0.0;
            return;
        }
        for (qvr_int t = 0; t < leny; ++t) {
            y[2 * t * incy] = 0.0;
            y[2 * t * incy + 1] = 0.0;
        }
        return;
    }
    for (qvr_int t = 0; t < leny; ++t) Mul::apply(y + 2 * t * incy, beta);
}

// Steps 1 to 7 of every driver. Returns false when the call is complete
// (a quick return, or alpha zero after the beta pass); otherwise fills `f`.
template <class Mul>
inline bool prologue(const char *trans, const qvr_int *pm, const qvr_int *pn, const double *alpha,
                     const qvr_int *plda, const double *x, const qvr_int *pincx, const double *beta,
                     double *y, const qvr_int *pincy, zgemv_frame &f) {
    f.op = classify(trans);
    f.m = *pm;
    if (f.m < 1) return false;
    f.n = *pn;
    if (f.n < 1) return false;
    if (is_zero(alpha) && is_one(beta)) return false;
    f.lenx = f.op == zcase::n ? f.n : f.m;
    f.leny = f.op == zcase::n ? f.m : f.n;
    f.x0 = x;
    f.y0 = y;
    f.incx = *pincx;
    f.x = x + 2 * start_index(f.lenx, f.incx);
    f.incy = *pincy;
    f.y = y + 2 * start_index(f.leny, f.incy);
    if (!is_one(beta)) beta_pass<Mul>(f.leny, beta, f.y, f.incy);
    if (is_zero(alpha)) return false;
    f.lda = *plda;
    return true;
}

// The blocked scheme of the unit-stride drivers: the shared front of
// gemv_blocked.h over complex elements (the direct call when both increments
// are 1 and `direct` allows it, else blocks of 1000 rows by 128 columns on
// an Align-byte-aligned stack area). `f` comes from the prologue.
template <int Align>
inline void unit_product(unit_kernel kernel, const zgemv_frame &f, const double *alpha, const double *a,
                         bool direct = true) {
    gemv_blocked::product<double, 2, Align>(kernel, f.op == zcase::n, f.m, f.n, alpha, a, f.lda, f.x0,
                                            f.incx, f.y0, f.incy, direct);
}

}  // namespace zgemv_common
}  // namespace QVR_PATH_NS
