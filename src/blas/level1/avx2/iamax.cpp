// Index searches of the AVX2 path: eight float or four double lanes with
// scalar peel and tail.
#include "blas/level1/iamax_impl.h"

namespace qvr {

qvr_int isamax_avx2(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_avx2<true, false>(n, x, incx);
}
qvr_int isamin_avx2(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_avx2<false, false>(n, x, incx);
}
qvr_int icamax_avx2(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_avx2<true, true>(n, x, incx);
}
qvr_int icamin_avx2(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_avx2<false, true>(n, x, incx);
}
qvr_int idamax_avx2(const qvr_int* n, const double* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::idamax_avx2(n, x, incx);
}

}  // namespace qvr
