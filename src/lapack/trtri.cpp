// Blocked inversion of a triangular matrix in place. Each block column is
// multiplied by the inverse already formed (triangular product) and solved
// against its diagonal block (triangular solve), then the diagonal block is
// inverted unblocked; most of the work runs in the level-3 routines. The
// whole diagonal is tested for exact zeros before anything changes, so a
// singular matrix is reported with A untouched.
#include "blas/level3/level3_entry.h"
#include "lapack/lapack_internal.h"
#include "lapack/lapack_scalars.h"
#include "service/errors.h"

namespace qvr {
namespace {
using namespace lapack_scalar;

struct ctrtri_ops {
    using T = cfloat;
    static constexpr const char* name = "CTRTRI";
    static constexpr auto trmm = ctrmm_entry;
    static constexpr auto trsm = ctrsm_entry;
    static constexpr auto trti2 = CTRTI2;
    static T minus_one() { return {-1.0f, -0.0f}; }
};
struct dtrtri_ops {
    using T = double;
    static constexpr const char* name = "DTRTRI";
    static constexpr auto trmm = dtrmm_entry;
    static constexpr auto trsm = dtrsm_entry;
    static constexpr auto trti2 = DTRTI2;
    static T minus_one() { return -1.0; }
};
struct strtri_ops {
    using T = float;
    static constexpr const char* name = "STRTRI";
    static constexpr auto trmm = strmm_entry;
    static constexpr auto trsm = strsm_entry;
    static constexpr auto trti2 = STRTI2;
    static T minus_one() { return -1.0f; }
};

template <class Ops, class T = typename Ops::T>
void trtri(const char* uplo, const char* diag, const qvr_int* n, T* a, const qvr_int* lda, qvr_int* info,
           qvr_len uplo_len, qvr_len diag_len) {
    *info = 0;
    const bool upper = lsame(uplo, "U") != 0;
    const bool nounit = lsame(diag, "N") != 0;
    const qvr_int N = *n, LDA = *lda;
    if (!upper && !lsame(uplo, "L"))
        *info = -1;
    else if (!nounit && !lsame(diag, "U"))
        *info = -2;
    else if (N < 0)
        *info = -3;
    else if (LDA < (N > 1 ? N : 1))
        *info = -5;
    if (*info != 0) {
        const int32_t position = static_cast<int32_t>(-*info);
        qvr_xerbla(Ops::name, &position, 6);
        return;
    }
    if (N == 0) return;

    if (nounit) {
        for (qvr_int i = 0; i < N; ++i)
            if (is_zero(at(a, LDA, i, i))) {
                *info = i + 1;
                return;
            }
    }

    char options[2];
    lapack_concat_name(options, uplo, diag, 2, 1, 1);
    const qvr_int threads = qvr_return_one();
    const qvr_int ispec = 1, none = -1;
    const qvr_int nb = trtri_block_size(&ispec, Ops::name, options, n, &threads, &none, &none, 6, 2);

    if (nb <= 1 || nb >= N) {
        Ops::trti2(uplo, diag, n, raw(a), lda, info, uplo_len, diag_len);
        return;
    }

    const T one = lapack_scalar::one<T>(), minus_one = Ops::minus_one();
    if (upper) {
        for (qvr_int j = 0; j < N; j += nb) {
            const qvr_int jb = nb < N - j ? nb : N - j;
            const qvr_int rows = j;
            Ops::trmm("Left", "Upper", "No transpose", diag, &rows, &jb, raw(&one), raw(a), lda,
                      raw(&at(a, LDA, 0, j)), lda, 4, 5, 12, 1);
            Ops::trsm("Right", "Upper", "No transpose", diag, &rows, &jb, raw(&minus_one), raw(&at(a, LDA, j, j)), lda,
                      raw(&at(a, LDA, 0, j)), lda, 5, 5, 12, 1);
            Ops::trti2("Upper", diag, &jb, raw(&at(a, LDA, j, j)), lda, info, 5, 1);
        }
    } else {
        const qvr_int nn = ((N - 1) / nb) * nb;  // 0-based first column of the last block
        for (qvr_int j = nn; j >= 0; j -= nb) {
            const qvr_int jb = nb < N - j ? nb : N - j;
            if (j + jb < N) {
                const qvr_int rows = N - j - jb;
                Ops::trmm("Left", "Lower", "No transpose", diag, &rows, &jb, raw(&one),
                          raw(&at(a, LDA, j + jb, j + jb)), lda, raw(&at(a, LDA, j + jb, j)), lda, 4, 5, 12, 1);
                Ops::trsm("Right", "Lower", "No transpose", diag, &rows, &jb, raw(&minus_one), raw(&at(a, LDA, j, j)),
                          lda, raw(&at(a, LDA, j + jb, j)), lda, 5, 5, 12, 1);
            }
            Ops::trti2("Lower", diag, &jb, raw(&at(a, LDA, j, j)), lda, info, 5, 1);
        }
    }
}

}  // namespace

void CTRTRI(const char* uplo, const char* diag, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
            qvr_len uplo_len, qvr_len diag_len) {
    trtri<ctrtri_ops>(uplo, diag, n, reinterpret_cast<cfloat*>(a), lda, info, uplo_len, diag_len);
}

void DTRTRI(const char* uplo, const char* diag, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* info,
            qvr_len uplo_len, qvr_len diag_len) {
    trtri<dtrtri_ops>(uplo, diag, n, a, lda, info, uplo_len, diag_len);
}

void STRTRI(const char* uplo, const char* diag, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
            qvr_len uplo_len, qvr_len diag_len) {
    trtri<strtri_ops>(uplo, diag, n, a, lda, info, uplo_len, diag_len);
}

}  // namespace qvr
