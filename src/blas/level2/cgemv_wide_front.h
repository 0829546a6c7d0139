// The single-complex GEMV design shared by the many-core AVX-512 and the AVX2
// members (the road itself is cgemv_wide_driver.h): the contiguous form
// (incx = incy = 1, no copies) and the kernels of the blocked form, which the
// shared blocked front (gemv_blocked.h) drives: column blocks of 128 outside, row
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
#include "blas/level2/cgemv_wide_driver.h"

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

// The design of the many-core and AVX2 members over the path's row steps K
// (beta split on a strided y as everywhere else).
template <class K>
struct shared_design {
    static constexpr bool beta_is_u = true;
    static constexpr int row_align = K::row_align;
    static void beta_unit(float *y, qvr_int len, cf beta, bool beta_zero) { K::beta_unit(y, len, beta, beta_zero); }
    static void beta_power(float *y0, qvr_int len, cf beta) { K::beta_power(y0, len, beta); }
    static void direct_n(qvr_int m, qvr_int n, cf alpha, const float *a, qvr_int lda, const float *x, float *y) {
        contiguous_n<K>(m, n, alpha, a, lda, x, y);
    }
    template <bool Conj>
    static void direct_t(qvr_int m, qvr_int n, cf alpha, const float *a, qvr_int lda, const float *x, float *y) {
        contiguous_t<K, Conj>(m, n, alpha, a, lda, x, y);
    }
    static constexpr gemv_blocked::kernel7<float> block_n = cgemv_wide::block_n<K>;
    template <bool Conj>
    static constexpr gemv_blocked::kernel7<float> block_t = cgemv_wide::block_t<K, Conj>;
};

template <class K>
inline void front(const char *trans, const qvr_int *pm, const qvr_int *pn, const float *palpha, const float *a,
                  const qvr_int *plda, const float *x, const qvr_int *pincx, const float *pbeta, float *y,
                  const qvr_int *pincy) {
    drive<shared_design<K>>(trans, pm, pn, palpha, a, plda, x, pincx, pbeta, y, pincy);
}

}  // namespace cgemv_wide
}  // namespace QVR_PATH_NS
