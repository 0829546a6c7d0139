// Plain GEMM with an inner dimension of one, C := alpha * x * y^T + beta * C
// (m by n, column-major), for the code paths whose tuned kernels are not
// written yet. One template per element kind, instantiated in each such
// path's directory.
//
// Element i of x is at x[i * incx], element j of y at y[j * incy]: the
// callers fold the transpositions into the increments. Nothing is done for m
// or n below 1. With alpha 0, C is only scaled (beta 0 stores zeros, beta 1
// leaves C alone). Otherwise each column j gets t = alpha * y_j once and then
// t * x_i, stored (beta 0, C not read), added (beta 1) or added to beta * C.
// The complex form conjugates x when transa is neither "N" nor "T" (in either
// case), and y likewise for transb; the real form reads neither option.
#pragma once
#include <cstdint>

#include "blas/level2/generic_complex.h"
#include "service/qvr_types.h"
#include "service/trans_code.h"

namespace QVR_PATH_NS {
namespace generic {

template <class T>
void gemm_rank1_real(const char*, const char*, const qvr_int* pm, const qvr_int* pn, const T* palpha, const T* x,
                     const qvr_int* pincx, const T* y, const qvr_int* pincy, const T* pbeta, T* c,
                     const qvr_int* pldc) {
    const qvr_int m = *pm, n = *pn;
    if (m < 1 || n < 1) return;
    const T alpha = *palpha, beta = *pbeta;
    const qvr_int incx = *pincx, incy = *pincy, ldc = *pldc;
    if (alpha == T(0)) {
        for (qvr_int j = 0; j < n; ++j) scale_vector<T, false>(m, pbeta, c + j * ldc, 1);
        return;
    }
    for (qvr_int j = 0; j < n; ++j) {
        T* cj = c + j * ldc;
        const T t = alpha * y[j * incy];
        if (beta == T(0)) {
            for (qvr_int i = 0; i < m; ++i) cj[i] = t * x[i * incx];
        } else if (beta == T(1)) {
            for (qvr_int i = 0; i < m; ++i) cj[i] = cj[i] + t * x[i * incx];
        } else {
            for (qvr_int i = 0; i < m; ++i) cj[i] = beta * cj[i] + t * x[i * incx];
        }
    }
}

template <class T>
void gemm_rank1_complex(const char* transa, const char* transb, const qvr_int* pm, const qvr_int* pn,
                        const T* palpha, const T* x, const qvr_int* pincx, const T* y, const qvr_int* pincy,
                        const T* pbeta, T* c, const qvr_int* pldc) {
    const qvr_int m = *pm, n = *pn;
    if (m < 1 || n < 1) return;
    const cplx<T> alpha = load(palpha, false), beta = load(pbeta, false);
    const qvr_int incx = *pincx, incy = *pincy, ldc = *pldc;
    if (is_zero(alpha)) {
        for (qvr_int j = 0; j < n; ++j) scale_vector<T, true>(m, pbeta, c + 2 * j * ldc, 1);
        return;
    }
    const qvr::trans_kind code_a = qvr::trans_code(transa), code_b = qvr::trans_code(transb);
    const bool conj_x = code_a != qvr::trans_none && code_a != qvr::trans_transpose;
    const bool conj_y = code_b != qvr::trans_none && code_b != qvr::trans_transpose;
    const bool beta_zero = is_zero(beta), beta_one = is_one(beta);
    for (qvr_int j = 0; j < n; ++j) {
        T* cj = c + 2 * j * ldc;
        const cplx<T> t = mul(alpha, load(y + 2 * j * incy, conj_y));
        for (qvr_int i = 0; i < m; ++i) {
            cplx<T> r = mul(t, load(x + 2 * i * incx, conj_x));
            if (beta_one)
                r = add(load(cj + 2 * i, false), r);
            else if (!beta_zero)
                r = add(mul(beta, load(cj + 2 * i, false)), r);
            store(cj + 2 * i, r);
        }
    }
}

}  // namespace generic
}  // namespace QVR_PATH_NS

// Defines the rank-one member `name` of the path being compiled as the plain
// update above (kind: gemm_rank1_real or gemm_rank1_complex; T: float or
// double). The two hidden option lengths are not read.
#define QVR_GEMM_RANK1_GENERIC_MEMBER(name, T, kind)                                                              \
    void name(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const T* alpha,          \
              const T* x, const qvr_int* incx, const T* y, const qvr_int* incy, const T* beta, T* c,               \
              const qvr_int* ldc, qvr_len, qvr_len) {                                                              \
        QVR_PATH_NS::generic::kind<T>(transa, transb, m, n, alpha, x, incx, y, incy, beta, c, ldc);                \
    }
