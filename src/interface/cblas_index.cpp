// CBLAS index searches: 0-based positions. An empty or badly strided vector
// answers 0 without calling anything (and so prints no call line).
#include <cstdint>

#include "interface/blas_wrappers.h"
#include "qvr_cblas.h"

namespace {

using index_wrapper_fn = int32_t (*)(const int32_t*, const float*, const int32_t*);

CBLAS_INDEX zero_based(index_wrapper_fn wrapper, int n, const void* x, int incx) {
    if (n < 1 || incx < 1) return 0;
    const int64_t position = wrapper(&n, static_cast<const float*>(x), &incx);
    return static_cast<CBLAS_INDEX>(position - 1);
}

}  // namespace

extern "C" {

CBLAS_INDEX cblas_isamax(int N, const float* X, int incX) { return zero_based(qvr::isamax_wrapper, N, X, incX); }
CBLAS_INDEX cblas_isamin(int N, const float* X, int incX) { return zero_based(qvr::isamin_wrapper, N, X, incX); }
CBLAS_INDEX cblas_icamax(int N, const void* X, int incX) { return zero_based(qvr::icamax_wrapper, N, X, incX); }
CBLAS_INDEX cblas_icamin(int N, const void* X, int incX) { return zero_based(qvr::icamin_wrapper, N, X, incX); }

}  // extern "C"
