// The stubs in front of the blocked LU and Cholesky factorisations. Each passes
// its arguments on, adds the thread number and the step offset that the
// factorisation reports to the LAPACK progress callback (both the address of a
// 64-bit 0) and, for Cholesky, the hidden length 1 of uplo. When the
// factorisation stops early (nonzero result) the stub sets info to -1002; it
// returns the factorisation's result.
//
// Each named stub is one instance, e.g.
//     qvr_int dgetrf_blocked_call(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda,
//                                 qvr_int* ipiv, qvr_int* info) {
//         return getrf_blocked_stub<DGETRF>(m, n, a, lda, ipiv, info);
//     }
#pragma once
#include "service/qvr_types.h"

namespace qvr {

// The progress position that the stubs report: thread 0, step offset 0.
inline constexpr qvr_int qvr_progress_origin = 0;

inline constexpr qvr_int qvr_info_stopped = -1002;

// LU: Factor(m, n, a, lda, ipiv, info, thread, step).
template <auto Factor, class T>
inline auto getrf_blocked_stub(const qvr_int* m, const qvr_int* n, T* a, const qvr_int* lda, qvr_int* ipiv,
                               qvr_int* info) {
    const auto result = Factor(m, n, a, lda, ipiv, info, &qvr_progress_origin, &qvr_progress_origin);
    if (result != 0) *info = qvr_info_stopped;
    return result;
}

// Cholesky: Factor(uplo, n, a, lda, info, thread, step, uplo length).
template <auto Factor, class T>
inline auto potrf_blocked_stub(const char* uplo, const qvr_int* n, T* a, const qvr_int* lda, qvr_int* info) {
    const auto result =
        Factor(uplo, n, a, lda, info, &qvr_progress_origin, &qvr_progress_origin, static_cast<qvr_len>(1));
    if (result != 0) *info = qvr_info_stopped;
    return result;
}

}  // namespace qvr
