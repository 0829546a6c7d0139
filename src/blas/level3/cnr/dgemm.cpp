// DGEMM of reproducible mode: the same blocking loop as the baseline driver,
// with routines whose arithmetic never depends on an address. The last columns
// go to the reproducible GEMV, the routine the GEMV dispatcher selects
// whenever reproducible mode is on.
#include <cstdint>

#include "blas/level2/dgemv.h"
#include "blas/level3/dgemm_baseline_driver.h"
#include "blas/level3/gemm_baseline.h"
#include "service/errors.h"

namespace qvr {

// The work-buffer cache (service/work_buffers.h), declared here so that this
// path file does not pull in the cache's own headers.
void *qvr_buffer_alloc(uint64_t size, int32_t alignment);
void qvr_buffer_free(void *pointer);

namespace {

const QVR_PATH_NS::dgemm_baseline_routines routines = {
    dgemm_scale_c_cnr, dgemm_unpacked_cnr, dgemm_pack_a_n_cnr, dgemm_pack_a_t_cnr,
    dgemm_pack_b_n_cnr, dgemm_pack_b_t_cnr, dgemm_inner_cnr,    dgemm_inner_k128_cnr,
    dgemv_cnr,          qvr_buffer_alloc,    qvr_buffer_free,     qvr_is_null,
};

}  // namespace

void dgemm_cnr(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n,
               const qvr_int *k, const double *alpha, const double *a, const qvr_int *lda,
               const double *b, const qvr_int *ldb, const double *beta, double *c,
               const qvr_int *ldc) {
    QVR_PATH_NS::dgemm_baseline_driver(routines, transa, transb, m, n, k, alpha, a, lda, b, ldb,
                                       beta, c, ldc);
}

}  // namespace qvr
