// A plain triangular solve with many right-hand sides, in place and without
// workspace: the textbook column loops, dividing by the diagonal, every
// product rounded before it is subtracted. It serves where a path has no
// tuned routine of its own yet, so it aims only at being right: any side,
// triangle, transposition and diagonal; alpha 0 stores +0 without reading A
// or B; alpha 1 is not multiplied in; a unit diagonal is never read.
//
// B := alpha * inv(op(A)) * B (left) or alpha * B * inv(op(A)) (right); A is
// m x m (left) or n x n (right), column-major with leading dimension lda.
#pragma once
#include <cstdint>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace strsm_plain_detail {

template <class T>
inline void scale_col(T* col, qvr_int m, T alpha) {
    if (alpha == T(1)) return;
    for (qvr_int i = 0; i < m; ++i) col[i] = alpha * col[i];
}

// y := y - s * x over m elements.
template <class T>
inline void axpy_minus(T* y, const T* x, T s, qvr_int m) {
    for (qvr_int i = 0; i < m; ++i) y[i] = y[i] - s * x[i];
}

}  // namespace strsm_plain_detail

template <class T>
inline void strsm_plain(bool left, bool upper, bool no_transpose, bool unit, qvr_int m, qvr_int n, T alpha,
                        const T* a, qvr_int lda, T* b, qvr_int ldb) {
    using namespace strsm_plain_detail;
    if (m < 1 || n < 1) return;
    if (alpha == T(0)) {
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) b[i + j * ldb] = T(0);
        return;
    }
    auto A = [&](qvr_int i, qvr_int k) { return a[i + k * lda]; };
    if (left) {
        for (qvr_int j = 0; j < n; ++j) {
            T* x = b + j * ldb;
            if (no_transpose) {
                scale_col(x, m, alpha);
                if (upper) {
                    for (qvr_int k = m - 1; k >= 0; --k) {
                        if (!unit) x[k] = x[k] / A(k, k);
                        axpy_minus(x, a + k * lda, x[k], k);
                    }
                } else {
                    for (qvr_int k = 0; k < m; ++k) {
                        if (!unit) x[k] = x[k] / A(k, k);
                        axpy_minus(x + k + 1, a + k + 1 + k * lda, x[k], m - k - 1);
                    }
                }
            } else if (upper) {
                for (qvr_int i = 0; i < m; ++i) {
                    T t = alpha * x[i];
                    for (qvr_int k = 0; k < i; ++k) t = t - A(k, i) * x[k];
                    if (!unit) t = t / A(i, i);
                    x[i] = t;
                }
            } else {
                for (qvr_int i = m - 1; i >= 0; --i) {
                    T t = alpha * x[i];
                    for (qvr_int k = i + 1; k < m; ++k) t = t - A(k, i) * x[k];
                    if (!unit) t = t / A(i, i);
                    x[i] = t;
                }
            }
        }
        return;
    }
    auto col = [&](qvr_int j) { return b + j * ldb; };
    auto divide = [&](qvr_int j) {
        if (unit) return;
        const T d = A(j, j);
        T* x = col(j);
        for (qvr_int i = 0; i < m; ++i) x[i] = x[i] / d;
    };
    if (no_transpose) {
        if (upper) {
            for (qvr_int j = 0; j < n; ++j) {
                scale_col(col(j), m, alpha);
                for (qvr_int k = 0; k < j; ++k) axpy_minus(col(j), col(k), A(k, j), m);
                divide(j);
            }
        } else {
            for (qvr_int j = n - 1; j >= 0; --j) {
                scale_col(col(j), m, alpha);
                for (qvr_int k = j + 1; k < n; ++k) axpy_minus(col(j), col(k), A(k, j), m);
                divide(j);
            }
        }
    } else if (upper) {
        for (qvr_int k = n - 1; k >= 0; --k) {
            divide(k);
            for (qvr_int j = 0; j < k; ++j) axpy_minus(col(j), col(k), A(j, k), m);
            scale_col(col(k), m, alpha);
        }
    } else {
        for (qvr_int k = 0; k < n; ++k) {
            divide(k);
            for (qvr_int j = k + 1; j < n; ++j) axpy_minus(col(j), col(k), A(j, k), m);
            scale_col(col(k), m, alpha);
        }
    }
}

// The options as the STRSM routines read them: the first character, case
// ignored.
inline bool strsm_letter(const char* c, char upper_case) {
    return *c == upper_case || *c == static_cast<char>(upper_case + ('a' - 'A'));
}

}  // namespace QVR_PATH_NS
