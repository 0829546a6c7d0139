// The road of the wide single-complex GEMV members, one for all three: trans
// decoding, the early exits, the beta pass, and the choice between the
// contiguous form (incx = incy = 1, x and y used in place) and the blocked
// form of the shared front (gemv_blocked.h). A design D supplies what differs:
//   D::beta_is_u               which factor of beta * y is split on a strided y
//   D::beta_unit, D::beta_power the beta pass on a unit-stride y and for incy = 0
//   D::direct_n, D::direct_t<Conj>  the contiguous form
//   D::block_n, D::block_t<Conj>    the kernels of the blocked form
//   D::row_align               alignment of the blocked form's row area
#pragma once
#include "blas/level2/cgemv_wide_ops.h"
#include "blas/level2/gemv_blocked.h"

namespace QVR_PATH_NS {
namespace cgemv_wide {

template <class D>
inline void drive(const char *trans, const qvr_int *pm, const qvr_int *pn, const float *palpha, const float *a,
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
        if (incy == 1) D::beta_unit(ys, leny, beta, beta_zero);
        else if (incy != 0) beta_strided<D::beta_is_u>(ys, incy, leny, beta, beta_zero);
        else if (beta_zero) cstore(ys, {0.0f, 0.0f});
        else D::beta_power(ys, leny, beta);
    }
    if (alpha_zero) return;
    if (incx == 1 && incy == 1) {
        if (op == op_kind::n) D::direct_n(m, n, alpha, a, lda, xs, ys);
        else if (op == op_kind::t) D::template direct_t<false>(m, n, alpha, a, lda, xs, ys);
        else D::template direct_t<true>(m, n, alpha, a, lda, xs, ys);
        return;
    }
    gemv_blocked::kernel7<float> kernel = op == op_kind::n   ? D::block_n
                                          : op == op_kind::t ? D::template block_t<false>
                                                             : D::template block_t<true>;
    gemv_blocked::product<float, 2, D::row_align>(kernel, op == op_kind::n, m, n, alpha_once, a, lda, x, incx, y, incy,
                                                  false);
}

}  // namespace cgemv_wide
}  // namespace QVR_PATH_NS
