// Index searches of reproducible mode: the baseline bodies without the
// alignment peel, so the result does not depend on where the data lies.
#include "blas/level1/iamax_impl.h"

namespace qvr {

qvr_int isamax_cnr(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_base<true, false, true>(n, x, incx);
}
qvr_int isamin_cnr(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_base<false, false, true>(n, x, incx);
}
qvr_int icamax_cnr(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_base<true, true, true>(n, x, incx);
}
qvr_int icamin_cnr(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::search_base<false, true, true>(n, x, incx);
}
qvr_int idamax_cnr(const qvr_int* n, const double* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1iamax::idamax_base<true>(n, x, incx);
}

}  // namespace qvr
