// Unblocked Cholesky factorisation of a complex single Hermitian positive
// definite matrix in one triangle (A = U^H U from the upper triangle,
// A = L L^H from the lower one), column by column, for any order.
//
// Three formulations:
//  - reference: per column the conjugated dot product of the finished part,
//    the pivot test, then the update of the rest of the row (column) by one
//    GEMV with the conjugated line, and the scaling by 1 / sqrt(pivot);
//  - look-ahead: each step finishes its column and at once prepares the next
//    one (its diagonal from a dot product, the rest of its row or column by
//    a GEMV), so a failing step finds its row (column) updated, unscaled;
//  - inline (below order 50 on the tuned paths): no dot or GEMV call, every
//    element of row (column) j, diagonal included, takes its terms one
//    product at a time in ascending order before the pivot test.
// Where a line must go to a kernel conjugated, its imaginary sign bits are
// flipped in place and flipped back after the call: the round trip restores
// every bit, NaN payloads and signed zeros included, and needs no copy.
// Diagonal elements are written real, with an imaginary part of +0; the
// imaginary parts of the input diagonal are never read.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "blas/level1/level1_dispatch.h"
#include "blas/level2/level2_dispatch.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace {
namespace cchol2 {

inline constexpr qvr_int unit = 1;
inline constexpr float minus_one[2] = {-1.0f, -0.0f}, plus_one[2] = {1.0f, 0.0f};

// Flips the sign bit of the imaginary parts of count elements, stride inc.
inline void conjugate(qvr_int count, float* x, qvr_int inc) {
    for (qvr_int k = 0; k < count; ++k) {
        float* im = x + 2 * k * inc + 1;
        uint32_t bits;
        std::memcpy(&bits, im, 4);
        bits ^= 0x80000000u;
        std::memcpy(im, &bits, 4);
    }
}

inline void dotc(float* result, qvr_int count, const float* x, qvr_int inc) {
    result[0] = result[1] = 0.0f;
    if (count < 1) return;
    qvr::cdotc_dispatch(result, &count, x, &inc, x, &inc);
}

inline void scale(qvr_int count, float r, float* x, qvr_int inc) {
    if (count < 1) return;
    qvr::csscal_dispatch(&count, &r, x, &inc);
}

// The pivot: false (and the failure stored) when it is not positive.
inline bool settle_pivot(float ajj, float* diag, qvr_int j, qvr_int* info, float* r) {
    if (!(ajj > 0.0f)) {
        diag[0] = ajj;
        diag[1] = 0.0f;
        *info = j + 1;
        return false;
    }
    const float s = std::sqrt(ajj);
    diag[0] = s;
    diag[1] = 0.0f;
    *r = 1.0f / s;
    return true;
}

template <bool Upper>
void reference(qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    auto A = [&](qvr_int i, qvr_int j) { return a + 2 * (i + j * lda); };
    for (qvr_int j = 0; j < n; ++j) {
        float* line = Upper ? A(0, j) : A(j, 0);
        const qvr_int inc = Upper ? 1 : lda;
        float d[2];
        dotc(d, j, line, inc);
        float r = 0.0f;
        if (!settle_pivot(A(j, j)[0] - d[0], A(j, j), j, info, &r)) return;
        if (j == n - 1) break;
        qvr_int rest = n - j - 1, done = j;
        if (done > 0) {
            conjugate(done, line, inc);
            if (Upper)
                qvr::cgemv_dispatch("Transpose", &done, &rest, minus_one, A(0, j + 1), &lda, line, &unit, plus_one,
                                    A(j, j + 1), &lda, 1);
            else
                qvr::cgemv_dispatch("No transpose", &rest, &done, minus_one, A(j + 1, 0), &lda, line, &lda, plus_one,
                                    A(j + 1, j), &unit, 1);
            conjugate(done, line, inc);
        }
        if (Upper)
            scale(rest, r, A(j, j + 1), lda);
        else
            scale(rest, r, A(j + 1, j), 1);
    }
}

template <bool Upper>
void look_ahead(qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    auto A = [&](qvr_int i, qvr_int j) { return a + 2 * (i + j * lda); };
    for (qvr_int j = 0; j < n; ++j) {
        float r = 0.0f;
        if (!settle_pivot(A(j, j)[0], A(j, j), j, info, &r)) return;
        if (Upper)
            scale(n - j - 1, r, A(j, j + 1), lda);
        else
            scale(n - j - 1, r, A(j + 1, j), 1);
        if (j == n - 1) return;
        // Prepare step j + 1 from the finished lines 0 .. j.
        qvr_int count = j + 1, rest = n - j - 2;
        float* line = Upper ? A(0, j + 1) : A(j + 1, 0);
        const qvr_int inc = Upper ? 1 : lda;
        conjugate(count, line, inc);
        float d[2];
        dotc(d, count, line, inc);
        A(j + 1, j + 1)[0] = A(j + 1, j + 1)[0] - d[0];
        A(j + 1, j + 1)[1] = A(j + 1, j + 1)[1] - d[1];
        if (rest > 0) {
            if (Upper)
                qvr::cgemv_dispatch("Transpose", &count, &rest, minus_one, A(0, j + 2), &lda, line, &unit, plus_one,
                                    A(j + 1, j + 2), &lda, 1);
            else
                qvr::cgemv_dispatch("No transpose", &rest, &count, minus_one, A(j + 2, 0), &lda, line, &lda,
                                    plus_one, A(j + 2, j + 1), &unit, 1);
        }
        conjugate(count, line, inc);
    }
}

// t -= y conj(x), one product at a time.
template <bool Fused>
inline void subtract_product(float* t, const float* y, const float* x) {
    if constexpr (Fused) {
        t[0] = std::fmaf(-y[1], x[1], std::fmaf(-y[0], x[0], t[0]));
        t[1] = std::fmaf(y[0], x[1], std::fmaf(-y[1], x[0], t[1]));
    } else {
        t[0] = (t[0] - y[0] * x[0]) - y[1] * x[1];
        t[1] = (t[1] - y[1] * x[0]) + y[0] * x[1];
    }
}

template <bool Upper, bool Fused>
void inline_form(qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    auto A = [&](qvr_int i, qvr_int j) { return a + 2 * (i + j * lda); };
    for (qvr_int j = 0; j < n; ++j) {
        if (Upper) {
            for (qvr_int c = j; c < n; ++c) {
                float* t = A(j, c);
                float v[2] = {t[0], c == j ? 0.0f : t[1]};
                for (qvr_int l = 0; l < j; ++l) subtract_product<Fused>(v, A(l, c), A(l, j));
                t[0] = v[0];
                if (c != j) t[1] = v[1];
            }
        } else {
            // The previous columns one at a time over the contiguous rows of
            // column j; every element takes its terms in ascending order. The
            // diagonal's imaginary part is worked on in place but never
            // read into the real part, and the pivot step overwrites it.
            for (qvr_int l = 0; l < j; ++l) {
                const float* x = A(j, l);
                const float xr = x[0], xi = x[1];
                const float xx[2] = {xr, xi};
                for (qvr_int c = j; c < n; ++c) subtract_product<Fused>(A(c, j), A(c, l), xx);
            }
        }
        float r = 0.0f;
        if (!settle_pivot(A(j, j)[0], A(j, j), j, info, &r)) return;
        if (Upper) {
            scale(n - j - 1, r, A(j, j + 1), lda);
        } else {
            for (qvr_int i = j + 1; i < n; ++i) {
                A(i, j)[0] = A(i, j)[0] * r;
                A(i, j)[1] = A(i, j)[1] * r;
            }
        }
    }
}

// The tuned members: inline below order 50, look-ahead from 50 on.
template <bool Upper, bool Fused>
void tuned(qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    if (n < 50)
        inline_form<Upper, Fused>(n, a, lda, info);
    else
        look_ahead<Upper>(n, a, lda, info);
}

}  // namespace cchol2
}  // namespace
}  // namespace QVR_PATH_NS
