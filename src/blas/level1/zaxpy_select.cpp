// The complex double axpy of the SSSE3 path chooses its body on every call:
// the SSE4.1-class body (the SSE4.2 algorithm) when the path index is the
// SSSE3 one and SSE4.1 may be used, the SSSE3 body otherwise. The choice reads
// the dispatch state and runs no vector code, so it is compiled once, for the
// baseline.
#include "blas/level1/axpy.h"
#include "dispatch/cpu_queries.h"
#include "dispatch/cpu_type.h"
#include "dispatch/path_index.h"

namespace qvr {

void zaxpy_select_ssse3(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                        const qvr_int* incy) {
    if (qvr_cpu_type() == path_index_ssse3 && qvr_sse41_allowed()) zaxpy_sse41_body_ssse3(n, alpha, x, incx, y, incy);
    else zaxpy_body_ssse3(n, alpha, x, incx, y, incy);
}

}  // namespace qvr
