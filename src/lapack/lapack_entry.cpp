// The out-of-line routing stubs of the LAPACK layer (the triangular products
// and the scaled copies) and the small shared scalar routines.
#include "lapack/lapack_entry.h"

#include <cmath>

#include "dispatch/tuning.h"
#include "lapack/lapack_small_routines.h"

namespace qvr {

void strmm_entry(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                 const qvr_int* n, const float* alpha, const float* a, const qvr_int* lda, float* b,
                 const qvr_int* ldb, qvr_len side_len, qvr_len uplo_len, qvr_len transa_len, qvr_len diag_len) {
    if (*m <= 0 || *n <= 0) return;
    strmm_dispatch(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, side_len, uplo_len, transa_len, diag_len);
}
void dtrmm_entry(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                 const qvr_int* n, const double* alpha, const double* a, const qvr_int* lda, double* b,
                 const qvr_int* ldb, qvr_len side_len, qvr_len uplo_len, qvr_len transa_len, qvr_len diag_len) {
    if (*m <= 0 || *n <= 0) return;
    dtrmm_dispatch(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, side_len, uplo_len, transa_len, diag_len);
}
void ctrmm_entry(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                 const qvr_int* n, const float* alpha, const float* a, const qvr_int* lda, float* b,
                 const qvr_int* ldb, qvr_len side_len, qvr_len uplo_len, qvr_len transa_len, qvr_len diag_len) {
    if (*m <= 0 || *n <= 0) return;
    ctrmm_dispatch(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, side_len, uplo_len, transa_len, diag_len);
}

void smatcopy_oop_entry(char ordering, char trans, uint64_t rows, uint64_t cols, float alpha, const float* a,
                        int64_t lda, int64_t stride_a, float* b, int64_t ldb, int64_t stride_b) {
    smatcopy_oop_dispatch(ordering, trans, rows, cols, alpha, a, lda, stride_a, b, ldb, stride_b);
}
void dmatcopy_oop_entry(char ordering, char trans, uint64_t rows, uint64_t cols, double alpha, const double* a,
                        int64_t lda, int64_t stride_a, double* b, int64_t ldb, int64_t stride_b) {
    dmatcopy_oop_dispatch(ordering, trans, rows, cols, alpha, a, lda, stride_a, b, ldb, stride_b);
}
void cmatcopy_oop_entry(char ordering, char trans, uint64_t rows, uint64_t cols, qvr_complex8 alpha, const float* a,
                        int64_t lda, int64_t stride_a, float* b, int64_t ldb, int64_t stride_b) {
    cmatcopy_oop_dispatch(ordering, trans, rows, cols, alpha, a, lda, stride_a, b, ldb, stride_b);
}
void zmatcopy_oop_entry(char ordering, char trans, uint64_t rows, uint64_t cols, qvr_complex16 alpha,
                        const double* a, int64_t lda, int64_t stride_a, double* b, int64_t ldb, int64_t stride_b) {
    zmatcopy_oop_dispatch(ordering, trans, rows, cols, alpha, a, lda, stride_a, b, ldb, stride_b);
}

qvr_int tuning_lookup_entry(const qvr_int* precision, const qvr_int* problem, const qvr_int* question,
                            const qvr_int* m, const qvr_int* n) {
    return qvr_tuning_lookup(*precision, *problem, *question, *m, *n);
}

qvr_int slaisnan(const float* a, const float* b) { return *a != *b ? 1 : 0; }
qvr_int dlaisnan(const double* a, const double* b) { return *a != *b ? 1 : 0; }

void slassq_nan(const qvr_int* n, const float* x, const qvr_int* incx, float* scale, float* sumsq) {
    if (*n <= 0) return;
    const qvr_int inc = *incx;
    const qvr_int visits = ((*n - 1) * inc + inc) / inc;
    for (qvr_int k = 0; k < visits; ++k) {
        const float a = std::fabs(x[k * inc]);
        if (!(a > 0.0f) && !slaisnan(&a, &a)) continue;
        if (*scale < a) {
            const float r = *scale / a;
            *sumsq = 1.0f + *sumsq * (r * r);
            *scale = a;
        } else {
            const float r = a / *scale;
            *sumsq = *sumsq + r * r;
        }
    }
}

}  // namespace qvr
