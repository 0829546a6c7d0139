// Index searches of the AVX-512 many-core path: vector segments only, the
// last one masked.
#include "blas/level1/iamax_impl.h"

namespace qvr {

qvr_int isamax_avx512m(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_avx512m<true, false>(n, x, incx);
}
qvr_int isamin_avx512m(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_avx512m<false, false>(n, x, incx);
}
qvr_int icamax_avx512m(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_avx512m<true, true>(n, x, incx);
}
qvr_int icamin_avx512m(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_avx512m<false, true>(n, x, incx);
}
qvr_int idamax_avx512m(const qvr_int* n, const double* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::idamax_z<true>(n, x, incx);
}

}  // namespace qvr
