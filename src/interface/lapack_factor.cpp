// LU and Cholesky factorisations: the exports, their wrappers and checks.
// The wrappers hand a factorisation to its offload-aware entry from the
// offload size on (LU: both M and N; Cholesky: N), to the size routing below
// it; the choice is made from this call's own sizes.
#include "interface/lapack_wrapper_common.h"
#include "lapack/factor_routes.h"
#include "qvr_lapack.h"

namespace qvr {

int32_t lapack_progress_default(const int32_t*, const int32_t*, const char*, qvr_len) { return 0; }

namespace {

using namespace lapack_wrap;

qvr_verbose_state g_cgetrf_state, g_dgetrf_state, g_sgetrf_state, g_cpotrf_state, g_spotrf_state;

inline int32_t getrf_check(const char* name, const int32_t* m, const int32_t* n, const int32_t* lda,
                           int32_t* info) {
    *info = 0;
    if (*m < 0) return report_fault(name, 6, 1, info);
    if (*n < 0) return report_fault(name, 6, 2, info);
    if (*lda < at_least_one(*m)) return report_fault(name, 6, 4, info);
    return 0;
}

inline int32_t potrf_check(const char* name, const char* uplo, const int32_t* n, const int32_t* lda,
                           int32_t* info) {
    *info = 0;
    if (!lsame(uplo, "U") && !lsame(uplo, "L")) return report_fault(name, 6, 1, info);
    if (*n < 0) return report_fault(name, 6, 2, info);
    if (*lda < at_least_one(*n)) return report_fault(name, 6, 4, info);
    return 0;
}

template <class T>
using getrf_road = void (*)(const qvr_int*, const qvr_int*, T*, const qvr_int*, qvr_int*, qvr_int*);

template <class T>
inline void getrf_run(qvr_verbose_state& state, const char* name, const char* format, getrf_road<T> route,
                      getrf_road<T> offload, const int32_t* m, const int32_t* n, T* a, const int32_t* lda,
                      int32_t* ipiv, int32_t* info) {
    install_default_handlers_with_progress();
    auto line = [&](char* text) {
        qvr_format_call_line(text, format, qvr_line_int(m), qvr_line_int(n), static_cast<const void*>(a),
                             qvr_line_int(lda), static_cast<const void*>(ipiv), qvr_line_int(info));
    };
    if (getrf_check(name, m, n, lda, info) != 0) return rejected_line(state, line);
    const qvr_int m64 = *m, n64 = *n, lda64 = *lda;
    qvr_int info64 = 0;
    const qvr_int count = m64 < n64 ? m64 : n64;
    pivot_buffer pivots;
    if (!pivots.reserve(count)) return report_no_pivot_memory(name, 6, info);
    // The caller's pivots go in first, so that whatever the body leaves
    // unset comes back as it was.
    pivots.load(ipiv, count);
    const bool large = m64 >= getrf_offload_order && n64 >= getrf_offload_order;
    call_log log(state);
    (large ? offload : route)(&m64, &n64, a, &lda64, pivots.data(), &info64);
    *info = static_cast<int32_t>(info64);
    pivots.store(ipiv, count);
    log.finish(line);
}

using potrf_road = void (*)(const char*, const qvr_int*, float*, const qvr_int*, qvr_int*, qvr_len);

inline void potrf_run(qvr_verbose_state& state, const char* name, const char* format, potrf_road route,
                      potrf_road offload, const char* uplo, const int32_t* n, float* a, const int32_t* lda,
                      int32_t* info) {
    install_default_handlers_with_progress();
    auto line = [&](char* text) {
        qvr_format_call_line(text, format, qvr_line_char(uplo), qvr_line_int(n), static_cast<const void*>(a),
                             qvr_line_int(lda), qvr_line_int(info));
    };
    if (potrf_check(name, uplo, n, lda, info) != 0) return rejected_line(state, line);
    const qvr_int n64 = *n, lda64 = *lda;
    qvr_int info64 = 0;
    call_log log(state);
    (n64 < potrf_offload_order ? route : offload)(uplo, &n64, a, &lda64, &info64, 1);
    *info = static_cast<int32_t>(info64);
    log.finish(line);
}

}  // namespace

int32_t cgetrf_check(const int32_t* m, const int32_t* n, const float*, const int32_t* lda, const int32_t*,
                     int32_t* info) {
    return getrf_check("CGETRF", m, n, lda, info);
}
int32_t dgetrf_check(const int32_t* m, const int32_t* n, const double*, const int32_t* lda, const int32_t*,
                     int32_t* info) {
    return getrf_check("DGETRF", m, n, lda, info);
}
int32_t sgetrf_check(const int32_t* m, const int32_t* n, const float*, const int32_t* lda, const int32_t*,
                     int32_t* info) {
    return getrf_check("SGETRF", m, n, lda, info);
}
int32_t cpotrf_check(const char* uplo, const int32_t* n, const float*, const int32_t* lda, int32_t* info, qvr_len) {
    return potrf_check("CPOTRF", uplo, n, lda, info);
}
int32_t spotrf_check(const char* uplo, const int32_t* n, const float*, const int32_t* lda, int32_t* info, qvr_len) {
    return potrf_check("SPOTRF", uplo, n, lda, info);
}

void cgetrf_wrapper(const int32_t* m, const int32_t* n, float* a, const int32_t* lda, int32_t* ipiv, int32_t* info) {
    getrf_run<float>(g_cgetrf_state, "CGETRF", "CGETRF(%d,%d,%p,%d,%p,%d)", cgetrf_route, cgetrf_offload_entry, m, n,
                     a, lda, ipiv, info);
}
void dgetrf_wrapper(const int32_t* m, const int32_t* n, double* a, const int32_t* lda, int32_t* ipiv,
                    int32_t* info) {
    getrf_run<double>(g_dgetrf_state, "DGETRF", "DGETRF(%d,%d,%p,%d,%p,%d)", dgetrf_route, dgetrf_offload_entry, m,
                      n, a, lda, ipiv, info);
}
void sgetrf_wrapper(const int32_t* m, const int32_t* n, float* a, const int32_t* lda, int32_t* ipiv, int32_t* info) {
    getrf_run<float>(g_sgetrf_state, "SGETRF", "SGETRF(%d,%d,%p,%d,%p,%d)", sgetrf_route, sgetrf_offload_entry, m, n,
                     a, lda, ipiv, info);
}
void cpotrf_wrapper(const char* uplo, const int32_t* n, float* a, const int32_t* lda, int32_t* info) {
    potrf_run(g_cpotrf_state, "CPOTRF", "CPOTRF(%c,%d,%p,%d,%d)", cpotrf_route, cpotrf_offload_entry, uplo, n, a, lda,
              info);
}
void spotrf_wrapper(const char* uplo, const int32_t* n, float* a, const int32_t* lda, int32_t* info) {
    potrf_run(g_spotrf_state, "SPOTRF", "SPOTRF(%c,%d,%p,%d,%d)", spotrf_route, spotrf_offload_entry, uplo, n, a, lda,
              info);
}

}  // namespace qvr

extern "C" {

QVR_EXPORT void cgetrf_(const int* m, const int* n, void* a, const int* lda, int* ipiv, int* info) {
    qvr::cgetrf_wrapper(m, n, static_cast<float*>(a), lda, ipiv, info);
}
QVR_EXPORT void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info) {
    qvr::dgetrf_wrapper(m, n, a, lda, ipiv, info);
}
QVR_EXPORT void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info) {
    qvr::sgetrf_wrapper(m, n, a, lda, ipiv, info);
}
QVR_EXPORT void cpotrf_(const char* uplo, const int* n, void* a, const int* lda, int* info) {
    qvr::cpotrf_wrapper(uplo, n, static_cast<float*>(a), lda, info);
}
QVR_EXPORT void spotrf_(const char* uplo, const int* n, float* a, const int* lda, int* info) {
    qvr::spotrf_wrapper(uplo, n, a, lda, info);
}

}  // extern "C"
