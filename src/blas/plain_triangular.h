// Plain triangular solve and product with one strided vector, the loops of
// the published routines one element at a time; the plain members of the
// triangular families (level 2 and 3) are built on it. Per-path units only.
#pragma once
#include "blas/plain_scalar.h"

namespace QVR_PATH_NS {
namespace plain {

// x := inv(op(A)) x (solve) or op(A) x (product) for the n-by-n triangle of A
// named by uplo; trans "N", "T" or "C" (conjugate transpose); diag "U" takes
// the diagonal as one.
template <class T, bool Solve>
inline void tri_vector(const char* uplo, const char* trans, const char* diag, qvr_int n, const T* a, qvr_int lda, T* x,
                qvr_int incx) {
    if (n <= 0) return;
    const bool upper = letter_is(uplo, 'U');
    const bool notrans = letter_is(trans, 'N');
    const bool conjugate = letter_is(trans, 'C');
    const bool nounit = !letter_is(diag, 'U');
    x += start_of(n, incx);
    auto X = [&](qvr_int k) -> T& { return x[k * incx]; };
    auto op = [&](T v) { return conjugate ? conj(v) : v; };
    if (Solve) {
        if (notrans) {
            if (upper) {
                for (qvr_int j = n - 1; j >= 0; --j) {
                    if (nounit) X(j) = X(j) / at(a, lda, j, j);
                    const T t = X(j);
                    for (qvr_int i = j - 1; i >= 0; --i) X(i) = X(i) - t * at(a, lda, i, j);
                }
            } else {
                for (qvr_int j = 0; j < n; ++j) {
                    if (nounit) X(j) = X(j) / at(a, lda, j, j);
                    const T t = X(j);
                    for (qvr_int i = j + 1; i < n; ++i) X(i) = X(i) - t * at(a, lda, i, j);
                }
            }
        } else if (upper) {
            for (qvr_int j = 0; j < n; ++j) {
                T t = X(j);
                for (qvr_int i = 0; i < j; ++i) t = t - op(at(a, lda, i, j)) * X(i);
                if (nounit) t = t / op(at(a, lda, j, j));
                X(j) = t;
            }
        } else {
            for (qvr_int j = n - 1; j >= 0; --j) {
                T t = X(j);
                for (qvr_int i = n - 1; i > j; --i) t = t - op(at(a, lda, i, j)) * X(i);
                if (nounit) t = t / op(at(a, lda, j, j));
                X(j) = t;
            }
        }
        return;
    }
    if (notrans) {
        if (upper) {
            for (qvr_int j = 0; j < n; ++j) {
                const T t = X(j);
                for (qvr_int i = 0; i < j; ++i) X(i) = X(i) + t * at(a, lda, i, j);
                if (nounit) X(j) = X(j) * at(a, lda, j, j);
            }
        } else {
            for (qvr_int j = n - 1; j >= 0; --j) {
                const T t = X(j);
                for (qvr_int i = n - 1; i > j; --i) X(i) = X(i) + t * at(a, lda, i, j);
                if (nounit) X(j) = X(j) * at(a, lda, j, j);
            }
        }
    } else if (upper) {
        for (qvr_int j = n - 1; j >= 0; --j) {
            T t = X(j);
            if (nounit) t = t * op(at(a, lda, j, j));
            for (qvr_int i = j - 1; i >= 0; --i) t = t + op(at(a, lda, i, j)) * X(i);
            X(j) = t;
        }
    } else {
        for (qvr_int j = 0; j < n; ++j) {
            T t = X(j);
            if (nounit) t = t * op(at(a, lda, j, j));
            for (qvr_int i = j + 1; i < n; ++i) t = t + op(at(a, lda, i, j)) * X(i);
            X(j) = t;
        }
    }
}

}  // namespace plain
}  // namespace QVR_PATH_NS

