// Inverse of a general matrix from its LU factors: invert U in place, then
// solve inv(A) L = inv(U) for inv(A) from the last column to the first (one
// matrix-vector product per column, or per block of columns one matrix
// product and one triangular solve), then undo the column interchanges.
// Orders 1 to 15 go whole to the per-path small-order kernels.
//
// The pivots are checked before anything else reads them: a pivot outside
// 1..N would send a column swap outside A, so it is reported as a bad fourth
// argument with A untouched. A workspace query reads no pivot (the exported
// routine passes none).
#include "blas/level2/level2_dispatch.h"
#include "blas/level3/level3_dispatch.h"
#include "blas/level3/level3_entry.h"
#include "lapack/lapack_dispatch.h"
#include "lapack/lapack_internal.h"
#include "lapack/lapack_scalars.h"
#include "service/errors.h"

namespace qvr {
namespace {
using namespace lapack_scalar;

constexpr qvr_int k_one = 1;

struct cgetri_ops {
    using T = cfloat;
    using S = float;
    static constexpr const char* name = "CGETRI";
    static constexpr auto small = cgetri_small_dispatch;
    static constexpr auto trtri = CTRTRI;
    static constexpr auto gemv = cgemv_dispatch;
    static constexpr auto gemm = cgemm_dispatch;
    static constexpr auto rank1 = cgemm_rank1_dispatch;
    static constexpr auto trsm = ctrsm_entry;
    static constexpr auto swap = cswap_dispatch;
    static T minus_one() { return {-1.0f, -0.0f}; }
    static void store_size(T* work, qvr_int size) { work[0] = {lapack_size_to_float(&size), 0.0f}; }
};
struct dgetri_ops {
    using T = double;
    using S = double;
    static constexpr const char* name = "DGETRI";
    static constexpr auto small = dgetri_small_dispatch;
    static constexpr auto trtri = DTRTRI;
    static constexpr auto gemv = dgemv_dispatch;
    static constexpr auto gemm = dgemm_dispatch;
    static constexpr auto rank1 = dgemm_rank1_dispatch;
    static constexpr auto trsm = dtrsm_entry;
    static constexpr auto swap = dswap_dispatch;
    static T minus_one() { return -1.0; }
    static void store_size(T* work, qvr_int size) { work[0] = lapack_size_to_double(&size); }
};
struct sgetri_ops {
    using T = float;
    using S = float;
    static constexpr const char* name = "SGETRI";
    static constexpr auto small = sgetri_small_dispatch;
    static constexpr auto trtri = STRTRI;
    static constexpr auto gemv = sgemv_dispatch;
    static constexpr auto gemm = sgemm_dispatch;
    static constexpr auto rank1 = sgemm_rank1_dispatch;
    static constexpr auto trsm = strsm_entry;
    static constexpr auto swap = sswap_dispatch;
    static T minus_one() { return -1.0f; }
    static void store_size(T* work, qvr_int size) { work[0] = lapack_size_to_float(&size); }
};

// C := alpha A B + beta C, none transposed, m >= 1, n >= 1, k >= 1: one column
// of C goes to the matrix-vector product and an inner dimension of one to the
// rank-one update, as the level-3 routing does for any caller.
template <class Ops, class T = typename Ops::T>
void gemm_nn(qvr_int m, qvr_int n, qvr_int k, const T* alpha, const T* a, const qvr_int* lda, const T* b,
             const qvr_int* ldb, const T* beta, T* c, const qvr_int* ldc) {
    if (n == 1) {
        Ops::gemv("N", &m, &k, raw(alpha), raw(a), lda, raw(b), &k_one, raw(beta), raw(c), &k_one, 1);
    } else if (k == 1) {
        Ops::rank1("N", "N", &m, &n, raw(alpha), raw(a), &k_one, raw(b), ldb, raw(beta), raw(c), ldc, 1, 1);
    } else {
        Ops::gemm("N", "N", &m, &n, &k, raw(alpha), raw(a), lda, raw(b), ldb, raw(beta), raw(c), ldc);
    }
}

template <class Ops, class T = typename Ops::T>
void getri(const qvr_int* n, T* a, const qvr_int* lda, const qvr_int* ipiv, T* work, const qvr_int* lwork,
           qvr_int* info) {
    const qvr_int N = *n, LDA = *lda, LWORK = *lwork;
    const qvr_int floor_n = N > 1 ? N : 1;
    const bool query = LWORK == -1;
    *info = 0;
    if (N < 0) {
        *info = -1;
    } else if (LDA < floor_n) {
        *info = -3;
    } else if (!query) {
        for (qvr_int j = 0; j < N; ++j)
            if (ipiv[j] < 1 || ipiv[j] > N) {
                *info = -4;
                break;
            }
        if (*info == 0 && LWORK < floor_n) *info = -6;
    }
    if (*info != 0) {
        const int32_t position = static_cast<int32_t>(-*info);
        qvr_xerbla(Ops::name, &position, 6);
        return;
    }

    if (N >= 1 && N <= 15) {
        Ops::small(n, raw(a), lda, ipiv, raw(work), lwork, info);
        return;
    }

    const qvr_int threads = qvr_return_one();
    const qvr_int ispec_nb = 1, ispec_nbmin = 2, none = -1;
    qvr_int nb = getri_block_size(&ispec_nb, Ops::name, " ", n, &threads, &none, &none, 6, 1);
    if (query) {
        const qvr_int want = N * nb;
        Ops::store_size(work, want > 1 ? want : 1);
        return;
    }
    if (N == 0) return;

    Ops::trtri("Upper", "Non-unit", n, raw(a), lda, info, 5, 8);
    if (*info > 0) return;

    qvr_int nbmin = 2;
    const qvr_int ldwork = N;
    qvr_int iws = N;
    if (nb > 1 && nb < N) {
        iws = ldwork * nb > 1 ? ldwork * nb : 1;
        if (LWORK < iws) {
            nb = LWORK / ldwork;
            const qvr_int least = getri_block_size(&ispec_nbmin, Ops::name, " ", n, &threads, &none, &none, 6, 1);
            nbmin = least > 2 ? least : 2;
        }
    }

    const T one = lapack_scalar::one<T>(), minus_one = Ops::minus_one();
    const T zero{};
    if (nb < nbmin || nb >= N) {
        // Unblocked: column j of L moves to WORK, then A(:, j) -= A(:, j+1:N) WORK(j+1:N).
        for (qvr_int j = N - 1; j >= 0; --j) {
            for (qvr_int i = j + 1; i < N; ++i) {
                work[i] = at(a, LDA, i, j);
                at(a, LDA, i, j) = zero;
            }
            if (j < N - 1) {
                const qvr_int cols = N - 1 - j;
                Ops::gemv("No transpose", n, &cols, raw(&minus_one), raw(&at(a, LDA, 0, j + 1)), lda,
                          raw(&work[j + 1]), &k_one, raw(&one), raw(&at(a, LDA, 0, j)), &k_one, 12);
            }
        }
    } else {
        // Blocked, from the block of the highest columns down to the first.
        const qvr_int nn = ((N - 1) / nb) * nb;  // 0-based first column of the last block
        for (qvr_int j = nn; j >= 0; j -= nb) {
            const qvr_int jb = nb < N - j ? nb : N - j;
            for (qvr_int jj = j; jj < j + jb; ++jj)
                for (qvr_int i = jj + 1; i < N; ++i) {
                    work[i + (jj - j) * ldwork] = at(a, LDA, i, jj);
                    at(a, LDA, i, jj) = zero;
                }
            if (j + jb < N)
                gemm_nn<Ops>(N, jb, N - j - jb, &minus_one, &at(a, LDA, 0, j + jb), lda, &work[j + jb], &ldwork,
                             &one, &at(a, LDA, 0, j), lda);
            Ops::trsm("Right", "Lower", "No transpose", "Unit", n, &jb, raw(&one), raw(&work[j]), &ldwork,
                      raw(&at(a, LDA, 0, j)), lda, 5, 5, 12, 4);
        }
    }

    // Undo the column interchanges, right to left; the last pivot is not read.
    for (qvr_int j = N - 2; j >= 0; --j) {
        const qvr_int jp = ipiv[j] - 1;
        if (jp != j) Ops::swap(n, raw(&at(a, LDA, 0, j)), &k_one, raw(&at(a, LDA, 0, jp)), &k_one);
    }

    Ops::store_size(work, iws);
}

}  // namespace

void CGETRI(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* ipiv, float* work, const qvr_int* lwork,
            qvr_int* info) {
    getri<cgetri_ops>(n, reinterpret_cast<cfloat*>(a), lda, ipiv, reinterpret_cast<cfloat*>(work), lwork, info);
}

void DGETRI(const qvr_int* n, double* a, const qvr_int* lda, const qvr_int* ipiv, double* work,
            const qvr_int* lwork, qvr_int* info) {
    getri<dgetri_ops>(n, a, lda, ipiv, work, lwork, info);
}

void SGETRI(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* ipiv, float* work, const qvr_int* lwork,
            qvr_int* info) {
    getri<sgetri_ops>(n, a, lda, ipiv, work, lwork, info);
}

}  // namespace qvr
