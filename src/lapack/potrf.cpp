// Blocked Cholesky factorisations, A = U^H U or A = L L^H, of complex single
// Hermitian and real single symmetric positive definite matrices, and the
// unblocked CPOTF2 and SPOTF2 in front of the per-path kernels.
//
// The blocked routines walk the diagonal blocks: each block is brought up to
// date by a rank-k update with the factor rows (columns) above (left of) it,
// factored by a recursive call of the routine itself, and the block row
// (column) beside it is updated by a GEMM and solved with the block's
// factor. Each level asks the block-size query again with the order of its
// block, so the recursion follows the query's rule down to its leaves, which
// CPOTF2 / SPOTF2 factor and report to the progress hook. A block that is
// not positive definite ends the walk with INFO its global order; a nonzero
// answer of the hook unwinds every level with result 1.
#include <cstdint>

#include "lapack/lapack_internal.h"
#include "service/errors.h"

namespace qvr {
namespace {

inline bool report_leaf(const qvr_int* thread, qvr_int step, const char* stage) {
    const int32_t t = static_cast<int32_t>(*thread);
    const int32_t s = static_cast<int32_t>(step);
    return lapack_progress(&t, &s, stage, 6) != 0;
}

struct spotrf_ops {
    static constexpr qvr_int width = 1;
    static constexpr const char* name = "SPOTRF";
    static constexpr const char* trans = "Transpose";
    static constexpr qvr_len trans_len = 9;
    static constexpr float one[2] = {1.0f, 0.0f};
    static constexpr float minus_one[2] = {-1.0f, 0.0f};
    static void unblocked(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info) {
        SPOTF2(uplo, n, a, lda, info, 1);
    }
    static void rank_k(const char* uplo, const char* trans, const qvr_int* n, const qvr_int* k, const float* a,
                       const qvr_int* lda, float* c, const qvr_int* ldc, qvr_len trans_len) {
        const float alpha = -1.0f, beta = 1.0f;
        ssyrk_entry(uplo, trans, n, k, &alpha, a, lda, &beta, c, ldc, 5, trans_len);
    }
    static void gemm(const char* ta, const char* tb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                     const float* a, const qvr_int* lda, const float* b, const qvr_int* ldb, float* c,
                     const qvr_int* ldc) {
        if (*m < 1 || *n < 1 || *k < 1) return;
        sgemm_dispatch(ta, tb, m, n, k, minus_one, a, lda, b, ldb, one, c, ldc);
    }
    static void trsm(const char* side, const char* uplo, const qvr_int* m, const qvr_int* n, const float* a,
                     const qvr_int* lda, float* b, const qvr_int* ldb, qvr_len side_len) {
        strsm_entry(side, uplo, trans, "Non-unit", m, n, one, a, lda, b, ldb, side_len, 5, trans_len, 8);
    }
};

struct cpotrf_ops {
    static constexpr qvr_int width = 2;
    static constexpr const char* name = "CPOTRF";
    static constexpr const char* trans = "Conjugate transpose";
    static constexpr qvr_len trans_len = 19;
    static constexpr float one[2] = {1.0f, 0.0f};
    static constexpr float minus_one[2] = {-1.0f, 0.0f};
    static void unblocked(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info) {
        CPOTF2(uplo, n, a, lda, info, 1);
    }
    static void rank_k(const char* uplo, const char* trans, const qvr_int* n, const qvr_int* k, const float* a,
                       const qvr_int* lda, float* c, const qvr_int* ldc, qvr_len trans_len) {
        const float alpha = -1.0f, beta = 1.0f;
        cherk_entry(uplo, trans, n, k, &alpha, a, lda, &beta, c, ldc, 5, trans_len);
    }
    static void gemm(const char* ta, const char* tb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                     const float* a, const qvr_int* lda, const float* b, const qvr_int* ldb, float* c,
                     const qvr_int* ldc) {
        if (*m < 1 || *n < 1 || *k < 1) return;
        cgemm_dispatch(ta, tb, m, n, k, minus_one, a, lda, b, ldb, one, c, ldc);
    }
    static void trsm(const char* side, const char* uplo, const qvr_int* m, const qvr_int* n, const float* a,
                     const qvr_int* lda, float* b, const qvr_int* ldb, qvr_len side_len) {
        ctrsm_entry(side, uplo, trans, "Non-unit", m, n, one, a, lda, b, ldb, side_len, 5, trans_len, 8);
    }
};

template <class Ops>
qvr_int potrf_blocked(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
                      const qvr_int* thread, const qvr_int* step) {
    const qvr_int N = *n, LDA = *lda;
    auto at = [&](qvr_int i, qvr_int j) { return a + Ops::width * ((i - 1) + (j - 1) * LDA); };
    *info = 0;
    const bool upper = lsame(uplo, "U") != 0;
    const qvr_int ispec = 1, minus_one = -1;
    const qvr_int nb =
        lapack_block_size_query(&ispec, Ops::name, uplo, n, &minus_one, &minus_one, &minus_one, 6, 1);
    if (nb <= 1 || nb >= N) {
        Ops::unblocked(uplo, n, a, lda, info);
        return report_leaf(thread, N + *step, Ops::name) ? 1 : 0;
    }
    for (qvr_int j = 1; j <= N; j += nb) {
        const qvr_int jb = nb < N - j + 1 ? nb : N - j + 1;
        const qvr_int done = j - 1;
        const qvr_int offset = *step + j - 1;
        const qvr_int rest = N - j - jb + 1;
        if (upper) {
            Ops::rank_k("Upper", Ops::trans, &jb, &done, at(1, j), lda, at(j, j), lda, Ops::trans_len);
            if (potrf_blocked<Ops>("Upper", &jb, at(j, j), lda, info, thread, &offset) != 0) return 1;
            if (*info != 0) {
                *info += j - 1;
                return 0;
            }
            if (j + jb <= N) {
                Ops::gemm(Ops::trans, "No transpose", &jb, &rest, &done, at(1, j), lda, at(1, j + jb), lda,
                          at(j, j + jb), lda);
                Ops::trsm("Left", "Upper", &jb, &rest, at(j, j), lda, at(j, j + jb), lda, 4);
            }
        } else {
            Ops::rank_k("Lower", "No transpose", &jb, &done, at(j, 1), lda, at(j, j), lda, 12);
            if (potrf_blocked<Ops>("Lower", &jb, at(j, j), lda, info, thread, &offset) != 0) return 1;
            if (*info != 0) {
                *info += j - 1;
                return 0;
            }
            if (j + jb <= N) {
                Ops::gemm("No transpose", Ops::trans, &rest, &jb, &done, at(j + jb, 1), lda, at(j, 1), lda,
                          at(j + jb, j), lda);
                Ops::trsm("Right", "Lower", &rest, &jb, at(j, j), lda, at(j + jb, j), lda, 5);
            }
        }
    }
    return 0;
}

// The unblocked Cholesky: checks, then the small-matrix kernels below order
// 17 and the unblocked per-path kernel of the triangle above.
template <class Small, class Upper, class Lower>
void potf2(const char* name, const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
           Small small, Upper upper_kernel, Lower lower_kernel) {
    *info = 0;
    const bool upper = lsame(uplo, "U") != 0;
    if (!upper && !lsame(uplo, "L")) *info = -1;
    else if (*n < 0) *info = -2;
    else if (*lda < (*n > 1 ? *n : 1)) *info = -4;
    if (*info != 0) {
        const int32_t position = static_cast<int32_t>(-*info);
        qvr_xerbla(name, &position, 6);
        return;
    }
    if (*n == 0) return;
    if (*n < 17) small(uplo, n, a, lda, info, 1);
    else if (upper) upper_kernel(uplo, n, a, lda, info, 1);
    else lower_kernel(uplo, n, a, lda, info, 1);
}

}  // namespace

qvr_int CPOTRF(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info, const qvr_int* thread,
               const qvr_int* step, qvr_len) {
    return potrf_blocked<cpotrf_ops>(uplo, n, a, lda, info, thread, step);
}
qvr_int SPOTRF(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info, const qvr_int* thread,
               const qvr_int* step, qvr_len) {
    return potrf_blocked<spotrf_ops>(uplo, n, a, lda, info, thread, step);
}

void CPOTF2(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info, qvr_len) {
    potf2("CPOTF2", uplo, n, a, lda, info, cpotrf_small_dispatch, cpotf2_upper_dispatch, cpotf2_lower_dispatch);
}
void SPOTF2(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info, qvr_len) {
    potf2("SPOTF2", uplo, n, a, lda, info, spotrf_small_dispatch, spotf2_upper_dispatch, spotf2_lower_dispatch);
}

}  // namespace qvr
