// Routing stubs of the LAPACK layer: the drivers and auxiliary routines call
// a family through `<family>_entry`, never its body or dispatcher directly.
// A stub appends the option lengths its target expects (each 1), takes the
// quick returns of empty or trivial problems before any dispatcher is asked
// (so that no code path is chosen for them), and otherwise passes every
// argument on unchanged and returns what the target returns. Stubs hold no
// state. Compiled-once code only (the per-path switches take matcopy_entry.h).
#pragma once
#include "blas/level1/level1_dispatch.h"
#include "blas/level2/level2_dispatch.h"
#include "blas/level3/level3_entry.h"
#include "lapack/factor_routes.h"
#include "lapack/lapack_dispatch.h"
#include "lapack/matcopy_entry.h"
#include "service/qvr_types.h"

namespace qvr {

// ---------------------------------------------------------------------------
// Copy and set (bodies in lacpy_laset.cpp).
void clacpy(const char* uplo, const qvr_int* m, const qvr_int* n, const float* a, const qvr_int* lda, float* b,
            const qvr_int* ldb, qvr_len uplo_len);
void dlacpy(const char* uplo, const qvr_int* m, const qvr_int* n, const double* a, const qvr_int* lda, double* b,
            const qvr_int* ldb, qvr_len uplo_len);
void slacpy(const char* uplo, const qvr_int* m, const qvr_int* n, const float* a, const qvr_int* lda, float* b,
            const qvr_int* ldb, qvr_len uplo_len);
void claset(const char* uplo, const qvr_int* m, const qvr_int* n, const float* alpha, const float* beta, float* a,
            const qvr_int* lda, qvr_len uplo_len);
void dlaset(const char* uplo, const qvr_int* m, const qvr_int* n, const double* alpha, const double* beta, double* a,
            const qvr_int* lda, qvr_len uplo_len);
void slaset(const char* uplo, const qvr_int* m, const qvr_int* n, const float* alpha, const float* beta, float* a,
            const qvr_int* lda, qvr_len uplo_len);

inline void clacpy_entry(const char* uplo, const qvr_int* m, const qvr_int* n, const float* a, const qvr_int* lda,
                         float* b, const qvr_int* ldb) {
    clacpy(uplo, m, n, a, lda, b, ldb, 1);
}
inline void dlacpy_entry(const char* uplo, const qvr_int* m, const qvr_int* n, const double* a, const qvr_int* lda,
                         double* b, const qvr_int* ldb) {
    dlacpy(uplo, m, n, a, lda, b, ldb, 1);
}
inline void slacpy_entry(const char* uplo, const qvr_int* m, const qvr_int* n, const float* a, const qvr_int* lda,
                         float* b, const qvr_int* ldb) {
    slacpy(uplo, m, n, a, lda, b, ldb, 1);
}
inline void claset_entry(const char* uplo, const qvr_int* m, const qvr_int* n, const float* alpha, const float* beta,
                         float* a, const qvr_int* lda) {
    claset(uplo, m, n, alpha, beta, a, lda, 1);
}
inline void dlaset_entry(const char* uplo, const qvr_int* m, const qvr_int* n, const double* alpha,
                         const double* beta, double* a, const qvr_int* lda) {
    dlaset(uplo, m, n, alpha, beta, a, lda, 1);
}
inline void slaset_entry(const char* uplo, const qvr_int* m, const qvr_int* n, const float* alpha, const float* beta,
                         float* a, const qvr_int* lda) {
    slaset(uplo, m, n, alpha, beta, a, lda, 1);
}

// ---------------------------------------------------------------------------
// Norms. CLANGE's dispatcher supplies the length of norm itself.
inline float clange_entry(const char* norm, const qvr_int* m, const qvr_int* n, const float* a, const qvr_int* lda,
                          float* work) {
    return clange_dispatch(norm, m, n, a, lda, work);
}
inline double dlange_entry(const char* norm, const qvr_int* m, const qvr_int* n, const double* a, const qvr_int* lda,
                           double* work) {
    return dlange_dispatch(norm, m, n, a, lda, work, 1);
}
inline float slange_entry(const char* norm, const qvr_int* m, const qvr_int* n, const float* a, const qvr_int* lda,
                          float* work) {
    return slange_dispatch(norm, m, n, a, lda, work, 1);
}
inline float clanhe_entry(const char* norm, const char* uplo, const qvr_int* n, const float* a, const qvr_int* lda,
                          float* work) {
    return clanhe_dispatch(norm, uplo, n, a, lda, work, 1, 1);
}
inline float slansy_entry(const char* norm, const char* uplo, const qvr_int* n, const float* a, const qvr_int* lda,
                          float* work) {
    return slansy_dispatch(norm, uplo, n, a, lda, work, 1, 1);
}

// ---------------------------------------------------------------------------
// Level-1 stubs with quick returns.
inline void csscal_entry(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    if (*n <= 0) return;
    csscal_dispatch(n, alpha, x, incx);
}
inline float scasum_entry(const qvr_int* n, const float* x, const qvr_int* incx) {
    if (*n <= 0) return 0.0f;
    return scasum_dispatch(n, x, incx);
}
// 0 for an empty vector or a non-positive increment, 1 for one element
// (x is not read), otherwise the dispatcher's index.
inline qvr_int idamax_entry(const qvr_int* n, const double* x, const qvr_int* incx) {
    if (*n <= 0 || *incx <= 0) return 0;
    if (*n == 1) return 1;
    return idamax_dispatch(n, x, incx);
}

// ---------------------------------------------------------------------------
// Rank-1 updates (plain forwarders).
inline void sger_entry(const qvr_int* m, const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx,
                       const float* y, const qvr_int* incy, float* a, const qvr_int* lda) {
    sger_dispatch(m, n, alpha, x, incx, y, incy, a, lda);
}
inline void dger_entry(const qvr_int* m, const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx,
                       const double* y, const qvr_int* incy, double* a, const qvr_int* lda) {
    dger_dispatch(m, n, alpha, x, incx, y, incy, a, lda);
}
inline void cgerc_entry(const qvr_int* m, const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx,
                        const float* y, const qvr_int* incy, float* a, const qvr_int* lda) {
    cgerc_dispatch(m, n, alpha, x, incx, y, incy, a, lda);
}

// ---------------------------------------------------------------------------
// Level-3 stubs (the triangular products are declared with the level-3 stubs
// and defined in lapack_entry.cpp). The comparisons are floating-point
// equalities: a NaN in alpha or beta is neither zero nor one.
inline void ssymm_entry(const char* side, const char* uplo, const qvr_int* m, const qvr_int* n, const float* alpha,
                        const float* a, const qvr_int* lda, const float* b, const qvr_int* ldb, const float* beta,
                        float* c, const qvr_int* ldc, qvr_len side_len, qvr_len uplo_len) {
    if (*m <= 0 || *n <= 0 || (*alpha == 0.0f && *beta == 1.0f)) return;
    ssymm_dispatch(side, uplo, m, n, alpha, a, lda, b, ldb, beta, c, ldc, side_len, uplo_len);
}
inline void chemm_entry(const char* side, const char* uplo, const qvr_int* m, const qvr_int* n, const float* alpha,
                        const float* a, const qvr_int* lda, const float* b, const qvr_int* ldb, const float* beta,
                        float* c, const qvr_int* ldc, qvr_len side_len, qvr_len uplo_len) {
    if (*m <= 0 || *n <= 0 ||
        (alpha[0] == 0.0f && alpha[1] == 0.0f && beta[0] == 1.0f && beta[1] == 0.0f))
        return;
    chemm_dispatch(side, uplo, m, n, alpha, a, lda, b, ldb, beta, c, ldc, side_len, uplo_len);
}
inline void ssyr2k_entry(const char* uplo, const char* trans, const qvr_int* n, const qvr_int* k, const float* alpha,
                         const float* a, const qvr_int* lda, const float* b, const qvr_int* ldb, const float* beta,
                         float* c, const qvr_int* ldc, qvr_len uplo_len, qvr_len trans_len) {
    if (*n <= 0 || (*beta == 1.0f && (*alpha == 0.0f || *k <= 0))) return;
    ssyr2k_dispatch(uplo, trans, n, k, alpha, a, lda, b, ldb, beta, c, ldc, uplo_len, trans_len);
}
// beta is real.
inline void cher2k_entry(const char* uplo, const char* trans, const qvr_int* n, const qvr_int* k, const float* alpha,
                         const float* a, const qvr_int* lda, const float* b, const qvr_int* ldb, const float* beta,
                         float* c, const qvr_int* ldc, qvr_len uplo_len, qvr_len trans_len) {
    if (*n <= 0 || (*beta == 1.0f && ((alpha[0] == 0.0f && alpha[1] == 0.0f) || *k <= 0))) return;
    cher2k_dispatch(uplo, trans, n, k, alpha, a, lda, b, ldb, beta, c, ldc, uplo_len, trans_len);
}

// ---------------------------------------------------------------------------
// The constant answer of the QR road's variant question and the blocking
// variant code of the older GEMM drivers.
inline qvr_int return_two() { return 2; }

}  // namespace qvr
