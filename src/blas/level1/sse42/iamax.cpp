// Index searches of the SSE4.2 path: the baseline bodies.
#include "blas/level1/iamax_impl.h"

namespace qvr {

qvr_int isamax_sse42(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_base<true, false, false>(n, x, incx);
}
qvr_int isamin_sse42(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_base<false, false, false>(n, x, incx);
}
qvr_int icamax_sse42(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_base<true, true, false>(n, x, incx);
}
qvr_int icamin_sse42(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_base<false, true, false>(n, x, incx);
}
qvr_int idamax_sse42(const qvr_int* n, const double* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::idamax_base<false>(n, x, incx);
}

}  // namespace qvr
