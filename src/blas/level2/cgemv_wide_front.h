// The single-complex GEMV design shared by the many-core AVX-512 and the AVX2
// members: decoding, early exits, beta pass, the contiguous form (incx = incy
// = 1, no copies) and the kernels of the blocked form, which the shared
// blocked front (gemv_blocked.h) drives: column blocks of 128 outside, row
// blocks of 1000 inside, both vectors copied, the row area aligned as the
// path says. The row steps, tails and
// partial sums are the path's (a Kernels type, cgemv_wide_manycore.h and
// cgemv_wide_avx2.h).
//
// Complex products (cgemv_wide_ops.h) take the factor that is the same for
// the whole loop as u, the split one: beta * y_k, t_j = alpha * x_j,
// t_j * A(i, j), x_i * A(i, j) (x is u, shared by the two columns of a pair),
// alpha * d_j. In beta^leny the factor beta is u in the running products, the
// higher-numbered product is u where two are combined, and the power is u
// against y(1).
//
// "N": y(i) receives t_j * A(i, j) one column at a time in increasing j, so
// no row step changes its bits. Transposed forms: y(j) += alpha * d(j) once
// (contiguous) or once per row block (blocked), d by the path's partial sums.
#pragma once
#include "blas/level2/cgemv_wide_ops.h"
#include "blas/level2/gemv_blocked.h"

namespace QVR_PATH_NS {
namespace cgemv_wide {

// Contiguous form (incx = incy = 1, x and y used in place).
template <class K, bool Conj>
inline void contiguous_t(qvr_int m, qvr_int n, cf alpha, const float *a, qvr_int lda, const float *x, float *y) {
    qvr_int j = 0;
    for (; j + 2 <= n; j += 2) {
        cf d0, d1;
        K::template t_pair<Conj>(m, a + 2 * j * lda, a + 2 * (j + 1) * lda, x, d0, d1);
        cstore(y + 2 * j, cadd(cload(y + 2 * j), cmul(alpha, d0)));
        cstore(y + 2 * j + 2, cadd(cload(y + 2 * j + 2), cmul(alpha, d1)));
    }
    if (j < n) {
        const cf d = K::template t_single<Conj, false>(m, a + 2 * j * lda, x);
        cstore(y + 2 * j, cadd(cload(y + 2 * j), cmul(alpha, d)));
    }
}

template <class K>
inline void contiguous_n(qvr_int m, qvr_int n, cf alpha, const float *a, qvr_int lda, const float *x, float *y) {
    qvr_int j = 0;
    for (; j + 2 <= n; j += 2)
        K::template n_pair<true>(m, a + 2 * j * lda, a + 2 * (j + 1) * lda, cmul(alpha, cload(x + 2 * j)),
                                 cmul(alpha, cload(x + 2 * j + 2)), y);
    if (j < n) K::n_single(m, a + 2 * j * lda, cmul(alpha, cload(x + 2 * j)), y);
}

// Blocked form: the kernels of the shared blocked front, on one block of rows
// by columns with the vectors copied into its areas.
template <class K, bool Conj>
inline void block_t(const qvr_int *rows, const qvr_int *cols, const float *palpha, const float *a, const qvr_int *plda,
                    const float *x, float *y) {
    const qvr_int mb = *rows, nb = *cols, lda = *plda;
    const cf alpha = cload(palpha);
    qvr_int j = 0;
    for (; j + 2 <= nb; j += 2) {
        cf d0, d1;
        K::template t_pair<Conj>(mb, a + 2 * j * lda, a + 2 * (j + 1) * lda, x, d0, d1);
        cstore(y + 2 * j, cadd(cload(y + 2 * j), cmul(alpha, d0)));
        cstore(y + 2 * j + 2, cadd(cload(y + 2 * j + 2), cmul(alpha, d1)));
    }
    if (j < nb) {
        const cf d = K::template t_single<Conj, true>(mb, a + 2 * j * lda, x);
        cstore(y + 2 * j, cadd(cload(y + 2 * j), cmul(alpha, d)));
    }
}

template <class K>
inline void block_n(const qvr_int *rows, const qvr_int *cols, const float *palpha, const float *a, const qvr_int *plda,
                    const float *x, float *y) {
    const qvr_int mb = *rows, nb = *cols, lda = *plda;
    const cf alpha = cload(palpha);
    qvr_int j = 0;
    for (; j + 2 <= nb; j += 2)
        K::template n_pair<false>(mb, a + 2 * j * lda, a + 2 * (j + 1) * lda, cmul(alpha, cload(x + 2 * j)),
                                  cmul(alpha, cload(x + 2 * j + 2)), y);
    if (j < nb) K::n_single(mb, a + 2 * j * lda, cmul(alpha, cload(x + 2 * j)), y);
}

template <class K>
inline void front(const char *trans, const qvr_int *pm, const qvr_int *pn, const float *palpha, const float *a,
                  const qvr_int *plda, const float *x, const qvr_int *pincx, const float *pbeta, float *y,
                  const qvr_int *pincy) {
    const op_kind op = decode(trans);
    const qvr_int m = *pm;
    if (m == 0) return;
    const qvr_int n = *pn;
    if (n == 0) return;
    const cf alpha = cload(palpha), beta = cload(pbeta);
    const float alpha_once[2] = {alpha.re, alpha.im};  // the scalars are read once
    const qvr_int lda = *plda, incx = *pincx, incy = *pincy;
    const bool alpha_zero = is_zero(alpha), beta_one = is_one(beta);
    if (alpha_zero && beta_one) return;
    const qvr_int lenx = op == op_kind::n ? n : m, leny = op == op_kind::n ? m : n;
    const float *xs = x + 2 * start_of(lenx, incx);
    float *ys = y + 2 * start_of(leny, incy);
    if (!beta_one && leny > 0) {
        const bool beta_zero = is_zero(beta);
        if (incy == 1) K::beta_unit(ys, leny, beta, beta_zero);
        else if (incy != 0) beta_strided<true>(ys, incy, leny, beta, beta_zero);
        else if (beta_zero) cstore(ys, {0.0f, 0.0f});
        else K::beta_power(ys, leny, beta);
    }
    if (alpha_zero) return;
    if (incx == 1 && incy == 1) {
        if (op == op_kind::n) contiguous_n<K>(m, n, alpha, a, lda, xs, ys);
        else if (op == op_kind::t) contiguous_t<K, false>(m, n, alpha, a, lda, xs, ys);
        else contiguous_t<K, true>(m, n, alpha, a, lda, xs, ys);
        return;
    }
    gemv_blocked::kernel7<float> kernel =
        op == op_kind::n ? block_n<K> : op == op_kind::t ? block_t<K, false> : block_t<K, true>;
    gemv_blocked::product<float, 2, K::row_align>(kernel, op == op_kind::n, m, n, alpha_once, a, lda, x, incx, y, incy,
                                                  false);
}

}  // namespace cgemv_wide
}  // namespace QVR_PATH_NS
