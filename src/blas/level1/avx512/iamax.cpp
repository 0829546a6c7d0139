// Index searches of the AVX-512 path: masked vector segments, gathers for
// strided vectors.
#include "blas/level1/iamax_impl.h"

namespace qvr {

qvr_int isamax_avx512(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_avx512<true, false>(n, x, incx);
}
qvr_int isamin_avx512(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_avx512<false, false>(n, x, incx);
}
qvr_int icamax_avx512(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_avx512<true, true>(n, x, incx);
}
qvr_int icamin_avx512(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_avx512<false, true>(n, x, incx);
}
qvr_int idamax_avx512(const qvr_int* n, const double* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::idamax_z<false>(n, x, incx);
}

}  // namespace qvr
