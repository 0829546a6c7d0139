// Fortran-convention wrappers of the exported LAPACK routines: every argument
// by address, integers (sizes, leading dimensions, workspace lengths, pivots,
// info) 32-bit, options as strings of which the first character counts, no
// hidden lengths. A wrapper installs the default handlers, checks the
// arguments where the routine has a check here, widens the integers (pivots
// into a 64-bit buffer), calls the internal body or the factorisation road,
// narrows the results back and, with the verbose log on, prints its call line.
#pragma once
#include <cstdint>

#include "service/qvr_types.h"

namespace qvr {

// The default progress callback of the blocked factorisations: always 0 (go on).
int32_t lapack_progress_default(const int32_t* thread, const int32_t* step, const char* stage, qvr_len stage_len);

// LU and Cholesky factorisations.
void cgetrf_wrapper(const int32_t* m, const int32_t* n, float* a, const int32_t* lda, int32_t* ipiv, int32_t* info);
void dgetrf_wrapper(const int32_t* m, const int32_t* n, double* a, const int32_t* lda, int32_t* ipiv, int32_t* info);
void sgetrf_wrapper(const int32_t* m, const int32_t* n, float* a, const int32_t* lda, int32_t* ipiv, int32_t* info);
void cpotrf_wrapper(const char* uplo, const int32_t* n, float* a, const int32_t* lda, int32_t* info);
void spotrf_wrapper(const char* uplo, const int32_t* n, float* a, const int32_t* lda, int32_t* info);

// Linear systems.
void cgesv_wrapper(const int32_t* n, const int32_t* nrhs, float* a, const int32_t* lda, int32_t* ipiv, float* b,
                   const int32_t* ldb, int32_t* info);
void sgesv_wrapper(const int32_t* n, const int32_t* nrhs, float* a, const int32_t* lda, int32_t* ipiv, float* b,
                   const int32_t* ldb, int32_t* info);
void cposv_wrapper(const char* uplo, const int32_t* n, const int32_t* nrhs, float* a, const int32_t* lda, float* b,
                   const int32_t* ldb, int32_t* info);
void sposv_wrapper(const char* uplo, const int32_t* n, const int32_t* nrhs, float* a, const int32_t* lda, float* b,
                   const int32_t* ldb, int32_t* info);

// Inversion from the LU factors.
void cgetri_wrapper(const int32_t* n, float* a, const int32_t* lda, const int32_t* ipiv, float* work,
                    const int32_t* lwork, int32_t* info);
void dgetri_wrapper(const int32_t* n, double* a, const int32_t* lda, const int32_t* ipiv, double* work,
                    const int32_t* lwork, int32_t* info);
void sgetri_wrapper(const int32_t* n, float* a, const int32_t* lda, const int32_t* ipiv, float* work,
                    const int32_t* lwork, int32_t* info);

// Eigenvalues and singular values.
void cgeev_wrapper(const char* jobvl, const char* jobvr, const int32_t* n, float* a, const int32_t* lda, float* w,
                   float* vl, const int32_t* ldvl, float* vr, const int32_t* ldvr, float* work, const int32_t* lwork,
                   float* rwork, int32_t* info);
void cheev_wrapper(const char* jobz, const char* uplo, const int32_t* n, float* a, const int32_t* lda, float* w,
                   float* work, const int32_t* lwork, float* rwork, int32_t* info);
void ssyev_wrapper(const char* jobz, const char* uplo, const int32_t* n, float* a, const int32_t* lda, float* w,
                   float* work, const int32_t* lwork, int32_t* info);
void cgesvd_wrapper(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n, float* a,
                    const int32_t* lda, float* s, float* u, const int32_t* ldu, float* vt, const int32_t* ldvt,
                    float* work, const int32_t* lwork, float* rwork, int32_t* info);
void dgesvd_wrapper(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n, double* a,
                    const int32_t* lda, double* s, double* u, const int32_t* ldu, double* vt, const int32_t* ldvt,
                    double* work, const int32_t* lwork, int32_t* info);
void sgesvd_wrapper(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n, float* a,
                    const int32_t* lda, float* s, float* u, const int32_t* ldu, float* vt, const int32_t* ldvt,
                    float* work, const int32_t* lwork, int32_t* info);

// Argument checks: caller's info set to 0; on the first fault info = -position,
// the fault reported to the default handler under the routine's name, and 1
// returned; 0 when all is well.
int32_t cgetrf_check(const int32_t* m, const int32_t* n, const float* a, const int32_t* lda, const int32_t* ipiv,
                     int32_t* info);
int32_t dgetrf_check(const int32_t* m, const int32_t* n, const double* a, const int32_t* lda, const int32_t* ipiv,
                     int32_t* info);
int32_t sgetrf_check(const int32_t* m, const int32_t* n, const float* a, const int32_t* lda, const int32_t* ipiv,
                     int32_t* info);
int32_t cpotrf_check(const char* uplo, const int32_t* n, const float* a, const int32_t* lda, int32_t* info,
                     qvr_len uplo_len);
int32_t spotrf_check(const char* uplo, const int32_t* n, const float* a, const int32_t* lda, int32_t* info,
                     qvr_len uplo_len);
int32_t cgeev_check(const char* jobvl, const char* jobvr, const int32_t* n, const float* a, const int32_t* lda,
                    const float* w, const float* vl, const int32_t* ldvl, const float* vr, const int32_t* ldvr,
                    const float* work, const int32_t* lwork, const float* rwork, int32_t* info, qvr_len jobvl_len,
                    qvr_len jobvr_len);
int32_t cgesvd_check(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n, const int32_t* lda,
                     const int32_t* ldu, const int32_t* ldvt, int32_t* info, qvr_len jobu_len, qvr_len jobvt_len);
int32_t dgesvd_check(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n, const int32_t* lda,
                     const int32_t* ldu, const int32_t* ldvt, int32_t* info, qvr_len jobu_len, qvr_len jobvt_len);
int32_t sgesvd_check(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n, const int32_t* lda,
                     const int32_t* ldu, const int32_t* ldvt, int32_t* info, qvr_len jobu_len, qvr_len jobvt_len);

// The bodies of the eigenvalue and singular value routines are built
// elsewhere; until then their wrappers reach them through these slots, which
// start empty (a wrapper whose body is missing computes nothing and leaves
// info as its check set it). Internal convention: 64-bit integers by address,
// one length per option.
struct lapack_pending_bodies {
    void (*cgeev)(const char* jobvl, const char* jobvr, const qvr_int* n, float* a, const qvr_int* lda, float* w,
                  float* vl, const qvr_int* ldvl, float* vr, const qvr_int* ldvr, float* work, const qvr_int* lwork,
                  float* rwork, qvr_int* info, qvr_len jobvl_len, qvr_len jobvr_len);
    void (*cheev)(const char* jobz, const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, float* w,
                  float* work, const qvr_int* lwork, float* rwork, qvr_int* info, qvr_len jobz_len,
                  qvr_len uplo_len);
    void (*ssyev)(const char* jobz, const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, float* w,
                  float* work, const qvr_int* lwork, qvr_int* info, qvr_len jobz_len, qvr_len uplo_len);
    void (*cgesvd)(const char* jobu, const char* jobvt, const qvr_int* m, const qvr_int* n, float* a,
                   const qvr_int* lda, float* s, float* u, const qvr_int* ldu, float* vt, const qvr_int* ldvt,
                   float* work, const qvr_int* lwork, float* rwork, qvr_int* info, qvr_len jobu_len,
                   qvr_len jobvt_len);
    void (*dgesvd)(const char* jobu, const char* jobvt, const qvr_int* m, const qvr_int* n, double* a,
                   const qvr_int* lda, double* s, double* u, const qvr_int* ldu, double* vt, const qvr_int* ldvt,
                   double* work, const qvr_int* lwork, qvr_int* info, qvr_len jobu_len, qvr_len jobvt_len);
    void (*sgesvd)(const char* jobu, const char* jobvt, const qvr_int* m, const qvr_int* n, float* a,
                   const qvr_int* lda, float* s, float* u, const qvr_int* ldu, float* vt, const qvr_int* ldvt,
                   float* work, const qvr_int* lwork, qvr_int* info, qvr_len jobu_len, qvr_len jobvt_len);
};

namespace test_seams {
// Installs the bodies the six wrappers above call (null empties every slot).
void set_lapack_pending_bodies(const lapack_pending_bodies* bodies);
}  // namespace test_seams

}  // namespace qvr
