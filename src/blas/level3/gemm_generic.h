// Plain complex GEMM, C := alpha * op(A) * op(B) + beta * C in column-major
// storage, for the code paths whose tuned complex drivers are not written
// yet, instantiated in each such path's directory. beta 0 stores zeros
// without reading C; alpha 0 (or K = 0) only scales C. Options are read
// case-insensitively.
#pragma once
#include <cstdint>

#include "blas/level3/generic_complex.h"
#include "service/qvr_types.h"
#include "service/trans_code.h"

namespace QVR_PATH_NS {
namespace generic {

template <class T>
void gemm_complex(const char* transa, const char* transb, const qvr_int* pm, const qvr_int* pn, const qvr_int* pk,
                  const T* palpha, const T* a, const qvr_int* plda, const T* b, const qvr_int* pldb, const T* pbeta,
                  T* c, const qvr_int* pldc) {
    const qvr_int m = *pm, n = *pn, k = *pk;
    if (m < 1 || n < 1) return;
    const qvr_int lda = *plda, ldb = *pldb, ldc = *pldc;
    const cplx<T> alpha = load(palpha, false), beta = load(pbeta, false);
    if (is_zero(alpha) || k < 1) {
        for (qvr_int j = 0; j < n; ++j) scale_vector<T, true>(m, pbeta, c + 2 * j * ldc, 1);
        return;
    }
    const qvr::trans_kind code_a = qvr::trans_code(transa), code_b = qvr::trans_code(transb);
    const bool a_trans = code_a != qvr::trans_none, b_trans = code_b != qvr::trans_none;
    const bool conj_a = code_a == qvr::trans_conjugate, conj_b = code_b == qvr::trans_conjugate;
    const qvr_int b_step = b_trans ? ldb : 1;

    for (qvr_int j = 0; j < n; ++j) {
        T* cj = c + 2 * j * ldc;
        const T* bj = b_trans ? b + 2 * j : b + 2 * j * ldb;
        if (!a_trans) {
            scale_vector<T, true>(m, pbeta, cj, 1);
            for (qvr_int l = 0; l < k; ++l) {
                const cplx<T> t = mul(alpha, load(bj + 2 * l * b_step, conj_b));
                const T* al = a + 2 * l * lda;
                for (qvr_int i = 0; i < m; ++i) {
                    const T ar = al[2 * i], ai = al[2 * i + 1];
                    cj[2 * i] += t.re * ar - t.im * ai;
                    cj[2 * i + 1] += t.re * ai + t.im * ar;
                }
            }
        } else {
            auto finish = [&](qvr_int i, cplx<T> s) {
                cplx<T> r = mul(alpha, s);
                if (is_one(beta))
                    r = add(load(cj + 2 * i, false), r);
                else if (!is_zero(beta))
                    r = add(mul(beta, load(cj + 2 * i, false)), r);
                store(cj + 2 * i, r);
            };
            // Two rows at a time: two independent sums share each element of op(B).
            qvr_int i = 0;
            for (; i + 2 <= m; i += 2) {
                const T* a0 = a + 2 * i * lda;
                const T* a1 = a0 + 2 * lda;
                cplx<T> s0{T(0), T(0)}, s1{T(0), T(0)};
                for (qvr_int l = 0; l < k; ++l) {
                    const cplx<T> bl = load(bj + 2 * l * b_step, conj_b);
                    s0 = add(s0, mul(load(a0 + 2 * l, conj_a), bl));
                    s1 = add(s1, mul(load(a1 + 2 * l, conj_a), bl));
                }
                finish(i, s0);
                finish(i + 1, s1);
            }
            for (; i < m; ++i) {
                const T* ai = a + 2 * i * lda;
                cplx<T> s{T(0), T(0)};
                for (qvr_int l = 0; l < k; ++l) s = add(s, mul(load(ai + 2 * l, conj_a), load(bj + 2 * l * b_step, conj_b)));
                finish(i, s);
            }
        }
    }
}

}  // namespace generic
}  // namespace QVR_PATH_NS

// Defines the GEMM member `name` of the path being compiled as the plain
// product above (kind: gemm_complex; T: float or double).
#define QVR_GEMM_GENERIC_MEMBER(name, T, kind)                                                                    \
    void name(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,        \
              const T* alpha, const T* a, const qvr_int* lda, const T* b, const qvr_int* ldb, const T* beta, T* c, \
              const qvr_int* ldc) {                                                                                \
        QVR_PATH_NS::generic::kind<T>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);              \
    }
