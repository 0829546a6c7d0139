// Unblocked inverse of a triangular matrix in place, column by column: each
// column of the inverse is the product of the part already inverted with the
// column, scaled by minus the new diagonal entry. The blocked inversions call
// these for their diagonal blocks and for whole matrices below the crossover.
//
// The products go to the per-path triangular matrix-vector kernels, the
// scalings to the scaling kernels (nothing is scaled for an empty column).
#include "blas/level1/level1_dispatch.h"
#include "blas/level2/level2_dispatch.h"
#include "lapack/lapack_internal.h"
#include "lapack/lapack_scalars.h"
#include "service/errors.h"

namespace qvr {
namespace {
using namespace lapack_scalar;

constexpr qvr_int k_one = 1;

struct ctrti2_ops {
    using T = cfloat;
    static constexpr const char* name = "CTRTI2";
    // 1 / (a + bi) formed in double: the squares of single values neither
    // overflow nor underflow there; each part is rounded to single once.
    static T reciprocal(T z) {
        const double a = z.re, b = z.im;
        const double d = a * a + b * b;
        return {static_cast<float>(a / d), static_cast<float>(-b / d)};
    }
    static T minus_one() { return {-1.0f, -0.0f}; }
    static void product(const char* uplo, bool, const char* diag, qvr_int len, T* a, const qvr_int* lda, T* x) {
        ctrmv_dispatch(uplo, "No transpose", diag, &len, raw(a), lda, raw(x), &k_one, 5, 12, 1);
    }
    static void scale(qvr_int len, const T* alpha, T* x) {
        if (len < 1) return;
        cscal_dispatch(&len, raw(alpha), raw(x), &k_one);
    }
};

template <class R, const char* Name>
struct real_trti2_ops {
    using T = R;
    static constexpr const char* name = Name;
    static T reciprocal(T a) { return T(1) / a; }
    static T minus_one() { return T(-1); }
    static void product(const char* uplo, bool, const char* diag, qvr_int len, T* a, const qvr_int* lda, T* x) {
        if constexpr (sizeof(T) == sizeof(double))
            dtrmv_dispatch(uplo, "No transpose", diag, &len, a, lda, x, &k_one, 5, 12, 1);
        else
            strmv_dispatch(uplo, "No transpose", diag, &len, a, lda, x, &k_one, 5, 12, 1);
    }
    static void scale(qvr_int len, const T* alpha, T* x) {
        if (len < 1) return;
        if constexpr (sizeof(T) == sizeof(double))
            dscal_dispatch(&len, alpha, x, &k_one);
        else
            sscal_dispatch(&len, alpha, x, &k_one);
    }
};
constexpr char dtrti2_name[] = "DTRTI2";
constexpr char strti2_name[] = "STRTI2";

template <class Ops, class T = typename Ops::T>
void trti2(const char* uplo, const char* diag, const qvr_int* n, T* a, const qvr_int* lda, qvr_int* info) {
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
    if (upper) {
        for (qvr_int j = 0; j < N; ++j) {
            T ajj = Ops::minus_one();
            if (nounit) {
                at(a, LDA, j, j) = Ops::reciprocal(at(a, LDA, j, j));
                ajj = negate(at(a, LDA, j, j));
            }
            Ops::product("Upper", nounit, diag, j, a, lda, &at(a, LDA, 0, j));
            Ops::scale(j, &ajj, &at(a, LDA, 0, j));
        }
    } else {
        for (qvr_int j = N - 1; j >= 0; --j) {
            T ajj = Ops::minus_one();
            if (nounit) {
                at(a, LDA, j, j) = Ops::reciprocal(at(a, LDA, j, j));
                ajj = negate(at(a, LDA, j, j));
            }
            if (j < N - 1) {
                Ops::product("Lower", nounit, diag, N - 1 - j, &at(a, LDA, j + 1, j + 1), lda, &at(a, LDA, j + 1, j));
                Ops::scale(N - 1 - j, &ajj, &at(a, LDA, j + 1, j));
            }
        }
    }
}

}  // namespace

void CTRTI2(const char* uplo, const char* diag, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
            qvr_len, qvr_len) {
    trti2<ctrti2_ops>(uplo, diag, n, reinterpret_cast<cfloat*>(a), lda, info);
}

void DTRTI2(const char* uplo, const char* diag, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* info,
            qvr_len, qvr_len) {
    trti2<real_trti2_ops<double, dtrti2_name>>(uplo, diag, n, a, lda, info);
}

void STRTI2(const char* uplo, const char* diag, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
            qvr_len, qvr_len) {
    trti2<real_trti2_ops<float, strti2_name>>(uplo, diag, n, a, lda, info);
}

}  // namespace qvr
