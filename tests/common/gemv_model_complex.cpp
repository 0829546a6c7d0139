#include "common/gemv_model_complex.h"

namespace qvr_test {

std::string complex_product::text() const {
    if (!fused) return "separate product";
    return split == split_factor::first ? "fused product, first factor split" : "fused product, second factor split";
}

template <class T>
void beta_pass(qvr_int leny, cx<T> beta, T* y, qvr_int incy, complex_product prod) {
    if (leny < 1 || is_one(beta)) return;
    if (incy == 0) {
        if (is_zero(beta)) {
            store_cx(y, 0, cx<T>{T(0), T(0)});
            return;
        }
        for (qvr_int k = 0; k < leny; ++k) store_cx(y, 0, prod(load_cx(y), beta));
        return;
    }
    for (qvr_int k = 0; k < leny; ++k)
        set_cx(y, leny, incy, k, is_zero(beta) ? cx<T>{T(0), T(0)} : prod(get_cx(y, leny, incy, k), beta));
}

template <class T>
void n_chain(qvr_int m, qvr_int n, cx<T> alpha, const T* a, qvr_int lda, const T* x, qvr_int incx, T* y,
             qvr_int incy, const qvr_int* column_order, complex_product scale, complex_product prod) {
    for (qvr_int i = 0; i < m; ++i) {
        cx<T> s = get_cx(y, m, incy, i);
        for (qvr_int q = 0; q < n; ++q) {
            const qvr_int j = column_order ? column_order[q] : q;
            const cx<T> t = scale(get_cx(x, n, incx, j), alpha);
            s = add(s, prod(load_cx(a, i + j * lda), t));
        }
        set_cx(y, m, incy, i, s);
    }
}

template void beta_pass<float>(qvr_int, cx<float>, float*, qvr_int, complex_product);
template void beta_pass<double>(qvr_int, cx<double>, double*, qvr_int, complex_product);
template void n_chain<float>(qvr_int, qvr_int, cx<float>, const float*, qvr_int, const float*, qvr_int, float*,
                             qvr_int, const qvr_int*, complex_product, complex_product);
template void n_chain<double>(qvr_int, qvr_int, cx<double>, const double*, qvr_int, const double*, qvr_int,
                              double*, qvr_int, const qvr_int*, complex_product, complex_product);

}  // namespace qvr_test
