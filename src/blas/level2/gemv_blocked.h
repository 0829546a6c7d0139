// The blocked front shared by the GEMV drivers that hand the product to
// seven-argument inner kernels (rows, cols, alpha, a, lda, x, y) which take
// x and y contiguous:
//
// - with incx = 1 and incy = 1 the kernel sees the whole problem at once;
// - otherwise A is walked in blocks of ColBlock columns by RowBlock rows
//   (128 by 1000). The trans N form copies the x elements of a column block
//   into a ColBlock-element area, then for each row block copies the y
//   elements into a RowBlock-element area, calls the kernel and copies them
//   back. The transposed forms copy the y elements of a column block into the
//   ColBlock-element area, feed it the x pieces of every row block through
//   the RowBlock-element area and copy it back after the last row block. Row
//   blocks of every column block start again at the first row, so with a
//   non-unit stride each y element receives its sum in ascending pieces.
//
// Vectors are addressed by logical element as in the reference BLAS (a
// negative increment walks from the far end, a zero one reuses element 0).
// With incy = 0 the elements of each piece are written back to the one
// address in turn, so that the last one of each piece survives.
//
// An element is W scalars of type S (1 for real data, 2 for complex data,
// real part first); sizes, lda and strides count elements. The areas live in
// the caller's frame, aligned to Align bytes.
//
// The real front (quick returns, the beta pass and the alpha-zero return) is
// here too; complex families keep their own comparisons.
#pragma once
#include <cstdint>
#include <cstring>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace gemv_blocked {

// A seven-argument kernel and the table a driver chooses from: by operation
// (0 trans N, 1 transpose, 2 conjugate transpose) and by the parity of lda
// (0 even, 1 odd). Tables without parity variants repeat the kernel.
template <class S>
using kernel7 = void (*)(const qvr_int *, const qvr_int *, const S *, const S *, const qvr_int *,
                         const S *, S *);

template <class S>
struct kernel_table {
    kernel7<S> op[3][2];
    kernel7<S> pick(int which, qvr_int lda) const { return op[which][lda & 1]; }
};

// Position of logical element 0 of a vector of len elements with stride inc
// (element k lies at base + k * inc * W scalars).
template <class S, int W = 1>
inline S *element0(S *v, qvr_int len, qvr_int inc) {
    return (inc < 0 && len > 0) ? v - (len - 1) * inc * W : v;
}

template <class S, int W>
inline void gather(S *to, const S *from, qvr_int count, qvr_int inc) {
    if (inc == 1) {
        std::memcpy(to, from, sizeof(S) * W * static_cast<std::size_t>(count));
        return;
    }
    for (qvr_int k = 0; k < count; ++k)
        for (int w = 0; w < W; ++w) to[k * W + w] = from[k * inc * W + w];
}

template <class S, int W>
inline void scatter(S *to, const S *from, qvr_int count, qvr_int inc) {
    if (inc == 1) {
        std::memcpy(to, from, sizeof(S) * W * static_cast<std::size_t>(count));
        return;
    }
    for (qvr_int k = 0; k < count; ++k)
        for (int w = 0; w < W; ++w) to[k * inc * W + w] = from[k * W + w];
}

// y += alpha * op(A) * x through `kernel`, N form when `plain`, else one of
// the transposed forms (the kernel decides which). x and y are the caller's
// pointers, as passed (the negative-stride start is applied here). Sizes
// below 1 do nothing. A driver whose direct call has a further condition
// (the placement of the arrays) passes `direct` false to take the blocks
// with unit increments too.
template <class S, int W = 1, int Align = 16, int ColBlock = 128, int RowBlock = 1000>
inline void product(kernel7<S> kernel, bool plain, qvr_int m, qvr_int n, const S *alpha, const S *a,
                    qvr_int lda, const S *x, qvr_int incx, S *y, qvr_int incy, bool direct = true) {
    if (m < 1 || n < 1) return;
    if (direct && incx == 1 && incy == 1) {
        kernel(&m, &n, alpha, a, &lda, x, y);
        return;
    }
    alignas(Align) S cols_area[ColBlock * W];
    alignas(Align) S rows_area[RowBlock * W];
    const S *xb = element0<const S, W>(x, plain ? n : m, incx);
    S *yb = element0<S, W>(y, plain ? m : n, incy);
    for (qvr_int c0 = 0; c0 < n; c0 += ColBlock) {
        const qvr_int cols = n - c0 < ColBlock ? n - c0 : ColBlock;
        if (plain) {
            gather<S, W>(cols_area, xb + c0 * incx * W, cols, incx);
            for (qvr_int r0 = 0; r0 < m; r0 += RowBlock) {
                const qvr_int rows = m - r0 < RowBlock ? m - r0 : RowBlock;
                gather<S, W>(rows_area, yb + r0 * incy * W, rows, incy);
                kernel(&rows, &cols, alpha, a + (r0 + c0 * lda) * W, &lda, cols_area, rows_area);
                scatter<S, W>(yb + r0 * incy * W, rows_area, rows, incy);
            }
        } else {
            gather<S, W>(cols_area, yb + c0 * incy * W, cols, incy);
            for (qvr_int r0 = 0; r0 < m; r0 += RowBlock) {
                const qvr_int rows = m - r0 < RowBlock ? m - r0 : RowBlock;
                gather<S, W>(rows_area, xb + r0 * incx * W, rows, incx);
                kernel(&rows, &cols, alpha, a + (r0 + c0 * lda) * W, &lda, rows_area, cols_area);
            }
            scatter<S, W>(yb + c0 * incy * W, cols_area, cols, incy);
        }
    }
}

// Real front. Beta pass over the leny logical elements of y (ybase: element
// 0): beta = 1 leaves y alone, beta = 0 stores +0.0 without reading, any other
// beta multiplies; with incy = 0 the one element stands for all leny of them
// (one store of zero, or leny multiplications).
template <class S>
inline void beta_pass(qvr_int leny, S beta, S *ybase, qvr_int incy) {
    if (leny < 1 || beta == S(1)) return;
    if (incy == 0) {
        if (beta == S(0)) {
            ybase[0] = S(0);
        } else {
            for (qvr_int k = 0; k < leny; ++k) ybase[0] = ybase[0] * beta;
        }
        return;
    }
    if (beta == S(0)) {
        for (qvr_int k = 0; k < leny; ++k) ybase[k * incy] = S(0);
    } else {
        for (qvr_int k = 0; k < leny; ++k) ybase[k * incy] = ybase[k * incy] * beta;
    }
}

// The front's steps in order: m = 0 or n = 0 returns, alpha = 0 with beta = 1
// returns, beta pass, alpha = 0 returns. True when the product is still to
// be added (ordered comparisons: a NaN never matches).
template <class S>
inline bool real_front(bool plain, qvr_int m, qvr_int n, S alpha, S beta, S *y, qvr_int incy) {
    if (m == 0 || n == 0) return false;
    if (alpha == S(0) && beta == S(1)) return false;
    const qvr_int leny = plain ? m : n;
    beta_pass<S>(leny, beta, element0<S>(y, leny, incy), incy);
    return !(alpha == S(0));
}

inline bool plain_trans(const char *trans) { return trans[0] == 'N' || trans[0] == 'n'; }

}  // namespace gemv_blocked
}  // namespace QVR_PATH_NS
