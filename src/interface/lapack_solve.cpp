// Linear systems with an LU or Cholesky factorisation: the exports and their
// wrappers. The drivers check their own arguments; the GESV wrappers give
// them a 64-bit pivot buffer, which starts as a copy of the caller's pivots so
// that a call that factorises nothing gives the caller's array back unchanged.
#include "interface/lapack_wrapper_common.h"
#include "qvr_lapack.h"

namespace qvr {

namespace {

using namespace lapack_wrap;

qvr_verbose_state g_cgesv_state, g_sgesv_state, g_cposv_state, g_sposv_state;

using gesv_body = void (*)(const qvr_int*, const qvr_int*, float*, const qvr_int*, qvr_int*, float*, const qvr_int*,
                           qvr_int*);
using posv_body = void (*)(const char*, const qvr_int*, const qvr_int*, float*, const qvr_int*, float*,
                           const qvr_int*, qvr_int*, qvr_len);

inline void gesv_run(qvr_verbose_state& state, const char* name, const char* format, gesv_body body,
                     const int32_t* n, const int32_t* nrhs, float* a, const int32_t* lda, int32_t* ipiv, float* b,
                     const int32_t* ldb, int32_t* info) {
    install_default_handler();
    auto line = [&](char* text) {
        qvr_format_call_line(text, format, qvr_line_int(n), qvr_line_int(nrhs), static_cast<const void*>(a),
                             qvr_line_int(lda), static_cast<const void*>(ipiv), static_cast<const void*>(b),
                             qvr_line_int(ldb), qvr_line_int(info));
    };
    const qvr_int n64 = *n, nrhs64 = *nrhs, lda64 = *lda, ldb64 = *ldb;
    qvr_int info64 = 0;
    const qvr_int count = n64 > 0 ? n64 : 0;
    pivot_buffer pivots;
    if (!pivots.reserve(n64 > 1 ? n64 : 1)) return report_no_pivot_memory(name, 5, info);
    pivots.load(ipiv, count);
    call_log log(state);
    body(&n64, &nrhs64, a, &lda64, pivots.data(), b, &ldb64, &info64);
    *info = static_cast<int32_t>(info64);
    pivots.store(ipiv, count);
    log.finish(line);
}

inline void posv_run(qvr_verbose_state& state, const char* format, posv_body body, const char* uplo,
                     const int32_t* n, const int32_t* nrhs, float* a, const int32_t* lda, float* b,
                     const int32_t* ldb, int32_t* info) {
    install_default_handler();
    auto line = [&](char* text) {
        qvr_format_call_line(text, format, qvr_line_char(uplo), qvr_line_int(n), qvr_line_int(nrhs),
                             static_cast<const void*>(a), qvr_line_int(lda), static_cast<const void*>(b),
                             qvr_line_int(ldb), qvr_line_int(info));
    };
    const qvr_int n64 = *n, nrhs64 = *nrhs, lda64 = *lda, ldb64 = *ldb;
    qvr_int info64 = 0;
    call_log log(state);
    body(uplo, &n64, &nrhs64, a, &lda64, b, &ldb64, &info64, 1);
    *info = static_cast<int32_t>(info64);
    log.finish(line);
}

}  // namespace

void cgesv_wrapper(const int32_t* n, const int32_t* nrhs, float* a, const int32_t* lda, int32_t* ipiv, float* b,
                   const int32_t* ldb, int32_t* info) {
    gesv_run(g_cgesv_state, "CGESV", "CGESV(%d,%d,%p,%d,%p,%p,%d,%d)", CGESV, n, nrhs, a, lda, ipiv, b, ldb, info);
}
void sgesv_wrapper(const int32_t* n, const int32_t* nrhs, float* a, const int32_t* lda, int32_t* ipiv, float* b,
                   const int32_t* ldb, int32_t* info) {
    gesv_run(g_sgesv_state, "SGESV", "SGESV(%d,%d,%p,%d,%p,%p,%d,%d)", SGESV, n, nrhs, a, lda, ipiv, b, ldb, info);
}
void cposv_wrapper(const char* uplo, const int32_t* n, const int32_t* nrhs, float* a, const int32_t* lda, float* b,
                   const int32_t* ldb, int32_t* info) {
    posv_run(g_cposv_state, "CPOSV(%c,%d,%d,%p,%d,%p,%d,%d)", CPOSV, uplo, n, nrhs, a, lda, b, ldb, info);
}
void sposv_wrapper(const char* uplo, const int32_t* n, const int32_t* nrhs, float* a, const int32_t* lda, float* b,
                   const int32_t* ldb, int32_t* info) {
    posv_run(g_sposv_state, "SPOSV(%c,%d,%d,%p,%d,%p,%d,%d)", SPOSV, uplo, n, nrhs, a, lda, b, ldb, info);
}

}  // namespace qvr

extern "C" {

QVR_EXPORT void cgesv_(const int* n, const int* nrhs, void* a, const int* lda, int* ipiv, void* b, const int* ldb,
                       int* info) {
    qvr::cgesv_wrapper(n, nrhs, static_cast<float*>(a), lda, ipiv, static_cast<float*>(b), ldb, info);
}
QVR_EXPORT void sgesv_(const int* n, const int* nrhs, float* a, const int* lda, int* ipiv, float* b, const int* ldb,
                       int* info) {
    qvr::sgesv_wrapper(n, nrhs, a, lda, ipiv, b, ldb, info);
}
QVR_EXPORT void cposv_(const char* uplo, const int* n, const int* nrhs, void* a, const int* lda, void* b,
                       const int* ldb, int* info) {
    qvr::cposv_wrapper(uplo, n, nrhs, static_cast<float*>(a), lda, static_cast<float*>(b), ldb, info);
}
QVR_EXPORT void sposv_(const char* uplo, const int* n, const int* nrhs, float* a, const int* lda, float* b,
                       const int* ldb, int* info) {
    qvr::sposv_wrapper(uplo, n, nrhs, a, lda, b, ldb, info);
}

}  // extern "C"
