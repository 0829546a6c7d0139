// The roads of the LU and Cholesky factorisations below the exported
// wrappers and the linear-system drivers.
//
//   route            small-matrix kernels up to order 16, the unblocked
//                    Cholesky kernels below the crossover, the blocked
//                    factorisations otherwise; no argument checks
//   blocked entry    the blocked factorisation alone, INFO cleared first and
//                    answered (what runs inside an offload session)
//   offload entry    an offload session around the blocked entry when
//                    automatic offload is on and the problem is large enough,
//                    the route otherwise; the outcome is left in the calling
//                    thread's offload state
//
// Integers are 64-bit by address; INFO is an output; uplo is one character
// ("U" upper, anything else lower) and its length is not read.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

void cgetrf_route(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info);
void dgetrf_route(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info);
void sgetrf_route(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info);
void cpotrf_route(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info, qvr_len uplo_len);
void spotrf_route(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info, qvr_len uplo_len);

qvr_int cgetrf_blocked_entry(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv,
                             qvr_int* info);
qvr_int dgetrf_blocked_entry(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv,
                             qvr_int* info);
qvr_int sgetrf_blocked_entry(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv,
                             qvr_int* info);
qvr_int cpotrf_blocked_entry(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info);
qvr_int spotrf_blocked_entry(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info);

// The offload-aware entries. States they leave (qvr_ao_tls_get): 3 offload
// off, 1 below the offload size, 0 ran in a session, 2 no session (host
// road), -1 the session's factorisation was stopped (INFO below -1000),
// -2 offload failed with the active flag set (nothing computed, INFO -1002).
// A state of -1 found on the way to the host road was left by an earlier
// call and does not keep this one from factorising.
void cgetrf_offload_entry(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv,
                          qvr_int* info);
void dgetrf_offload_entry(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv,
                          qvr_int* info);
void sgetrf_offload_entry(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv,
                          qvr_int* info);
void cpotrf_offload_entry(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
                          qvr_len uplo_len);
void spotrf_offload_entry(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
                          qvr_len uplo_len);

// The sizes from which the exported wrappers hand a factorisation to its
// offload entry (both M and N for LU).
inline constexpr qvr_int getrf_offload_order = 8192;
inline constexpr qvr_int potrf_offload_order = 6144;

}  // namespace qvr
