// Plain GEMV, y := alpha * op(A) * x + beta * y with A m by n column-major,
// for the code paths whose tuned drivers are not written yet. One template
// per element kind, instantiated in each such path's directory.
//
// Vectors with a negative increment are walked from their far end; an
// increment of zero uses one element throughout. Nothing is done for m or n
// below 1, or for alpha 0 with beta 1; otherwise y is scaled by beta first
// (beta 0 stores zeros without reading y) and then, unless alpha is 0,
// receives the product: column by column (four at a time) for op(A) = A, one
// dot product per column of A otherwise. trans is read case-insensitively:
// "N" is A itself, for complex data "C" the conjugate transpose, anything
// else the transpose.
#pragma once
#include <cstdint>

#include "blas/level2/generic_complex.h"
#include "service/qvr_types.h"
#include "service/trans_code.h"

namespace QVR_PATH_NS {
namespace generic {

template <class T>
void gemv_real(const char* trans, const qvr_int* pm, const qvr_int* pn, const T* palpha, const T* a,
               const qvr_int* plda, const T* x, const qvr_int* pincx, const T* pbeta, T* y, const qvr_int* pincy) {
    const qvr_int m = *pm, n = *pn;
    if (m < 1 || n < 1) return;
    const T alpha = *palpha, beta = *pbeta;
    if (alpha == T(0) && beta == T(1)) return;
    const bool plain = qvr::trans_code(trans) == qvr::trans_none;
    const qvr_int lda = *plda, incx = *pincx, incy = *pincy;
    const qvr_int lenx = plain ? n : m, leny = plain ? m : n;
    const T* x0 = incx < 0 ? x + (1 - lenx) * incx : x;
    T* y0 = incy < 0 ? y + (1 - leny) * incy : y;

    scale_vector<T, false>(leny, pbeta, y0, incy);
    if (alpha == T(0)) return;

    if (plain) {
        qvr_int j = 0;
        for (; j + 4 <= n; j += 4) {
            const T t0 = alpha * x0[j * incx], t1 = alpha * x0[(j + 1) * incx];
            const T t2 = alpha * x0[(j + 2) * incx], t3 = alpha * x0[(j + 3) * incx];
            const T* a0 = a + j * lda;
            const T* a1 = a0 + lda;
            const T* a2 = a1 + lda;
            const T* a3 = a2 + lda;
            if (incy == 1) {
                for (qvr_int i = 0; i < m; ++i) y0[i] = (((y0[i] + t0 * a0[i]) + t1 * a1[i]) + t2 * a2[i]) + t3 * a3[i];
            } else {
                for (qvr_int i = 0; i < m; ++i) {
                    T& yi = y0[i * incy];
                    yi = (((yi + t0 * a0[i]) + t1 * a1[i]) + t2 * a2[i]) + t3 * a3[i];
                }
            }
        }
        for (; j < n; ++j) {
            const T t = alpha * x0[j * incx];
            const T* aj = a + j * lda;
            for (qvr_int i = 0; i < m; ++i) y0[i * incy] += t * aj[i];
        }
    } else {
        for (qvr_int j = 0; j < n; ++j) {
            const T* aj = a + j * lda;
            T s = T(0);
            if (incx == 1) {
                for (qvr_int i = 0; i < m; ++i) s += aj[i] * x0[i];
            } else {
                for (qvr_int i = 0; i < m; ++i) s += aj[i] * x0[i * incx];
            }
            y0[j * incy] += alpha * s;
        }
    }
}

template <class T>
void gemv_complex(const char* trans, const qvr_int* pm, const qvr_int* pn, const T* palpha, const T* a,
                  const qvr_int* plda, const T* x, const qvr_int* pincx, const T* pbeta, T* y, const qvr_int* pincy) {
    const qvr_int m = *pm, n = *pn;
    if (m < 1 || n < 1) return;
    const cplx<T> alpha = load(palpha, false), beta = load(pbeta, false);
    if (is_zero(alpha) && is_one(beta)) return;
    const qvr::trans_kind code = qvr::trans_code(trans);
    const bool plain = code == qvr::trans_none, conj = code == qvr::trans_conjugate;
    const qvr_int lda = *plda, incx = *pincx, incy = *pincy;
    const qvr_int lenx = plain ? n : m, leny = plain ? m : n;
    const T* x0 = incx < 0 ? x + 2 * (1 - lenx) * incx : x;
    T* y0 = incy < 0 ? y + 2 * (1 - leny) * incy : y;

    scale_vector<T, true>(leny, pbeta, y0, incy);
    if (is_zero(alpha)) return;

    if (plain) {
        for (qvr_int j = 0; j < n; ++j) {
            const cplx<T> t = mul(alpha, load(x0 + 2 * j * incx, false));
            const T* aj = a + 2 * j * lda;
            for (qvr_int i = 0; i < m; ++i) {
                T* yi = y0 + 2 * i * incy;
                const T ar = aj[2 * i], ai = aj[2 * i + 1];
                yi[0] += t.re * ar - t.im * ai;
                yi[1] += t.re * ai + t.im * ar;
            }
        }
    } else {
        for (qvr_int j = 0; j < n; ++j) {
            const T* aj = a + 2 * j * lda;
            cplx<T> s{T(0), T(0)};
            for (qvr_int i = 0; i < m; ++i) s = add(s, mul(load(aj + 2 * i, conj), load(x0 + 2 * i * incx, false)));
            T* yj = y0 + 2 * j * incy;
            store(yj, add(load(yj, false), mul(alpha, s)));
        }
    }
}

}  // namespace generic
}  // namespace QVR_PATH_NS

// Defines the GEMV member `name` of the path being compiled as the plain
// product above (kind: gemv_real or gemv_complex; T: float or double). The
// hidden length of trans is not read.
#define QVR_GEMV_GENERIC_MEMBER(name, T, kind)                                                                    \
    void name(const char* trans, const qvr_int* m, const qvr_int* n, const T* alpha, const T* a,                   \
              const qvr_int* lda, const T* x, const qvr_int* incx, const T* beta, T* y, const qvr_int* incy,       \
              qvr_len) {                                                                                           \
        QVR_PATH_NS::generic::kind<T>(trans, m, n, alpha, a, lda, x, incx, beta, y, incy);                         \
    }
