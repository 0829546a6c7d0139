// Scalar models of complex GEMM members whose order of operations is fixed.
//
// A complex GEMM gives every element of C a fixed sequence of rounded real
// operations: how alpha reaches the product (folded into A while it is
// packed, or multiplied onto a B value or onto a finished sum), how the terms
// of one K block are summed (the packed kernels' running pair, four real sums
// combined once, the dot schemes of the unpacked forms), and how the result
// meets C. The pieces below replay those sequences one element at a time so
// that a test compares a member with them bit for bit.
//
// Build with -ffp-contract=off (the project's flags): every product below is
// rounded before it is added unless the function says it fuses.
//
// Sections:
//   1. operands (cgemm_args: op(A), op(B) by the option characters)
//   2. alpha folded into A (the copy routines' formulas, conjugated too)
//   3. sums of one K block: running pair, four sums, dot schemes P and E,
//      l mod 4 partial sums, the column-update chain
//   4. write-back rules of the packed kernels and the dot forms
//   5. K block orders (tail first, forward) - from gemm_model.h
//   6. whole-routine models: the unpacked single-complex routine and the
//      blocked entry of the baseline paths
//   7. special values with signed-zero parts
//   8. the update form's grouping of eight and the double-complex unpacked
//      routine of the baseline paths
// Later sections may be added at the end by other families.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "common/gemm_model.h"
#include "common/gemv_model_complex.h"

namespace qvr_test {

// ---------------------------------------------------------------------------
// 1. Operands

// How an option character is read by the complex GEMM routines: "N"/"n" no
// transposition, "T"/"t" transposition, any other character the conjugate
// transpose.
enum class cop { none, trans, conj };
inline cop cop_of(char c) {
    if (c == 'N' || c == 'n') return cop::none;
    if (c == 'T' || c == 't') return cop::trans;
    return cop::conj;
}

// The thirteen arguments of a complex GEMM, by value. Pointers are the first
// real part of each matrix (interleaved storage), leading dimensions count
// complex elements.
template <class T>
struct cgemm_args {
    char transa = 'N', transb = 'N';
    int64_t m = 0, n = 0, k = 0;
    cx<T> alpha{T(1), T(0)};
    const T* a = nullptr;
    int64_t lda = 1;
    const T* b = nullptr;
    int64_t ldb = 1;
    cx<T> beta{T(0), T(0)};
    T* c = nullptr;
    int64_t ldc = 1;

    cop ka() const { return cop_of(transa); }
    cop kb() const { return cop_of(transb); }
    // The stored element that op(A)(i, l) / op(B)(l, j) is made of, before
    // any conjugation.
    cx<T> a_stored(int64_t i, int64_t l) const {
        return load_cx(a, ka() == cop::none ? i + l * lda : l + i * lda);
    }
    cx<T> b_stored(int64_t l, int64_t j) const {
        return load_cx(b, kb() == cop::none ? l + j * ldb : j + l * ldb);
    }
    // op(A)(i, l), op(B)(l, j): conjugation flips the sign bit of the
    // imaginary part (also of zeros and NaNs).
    cx<T> op_a(int64_t i, int64_t l) const {
        const cx<T> v = a_stored(i, l);
        return ka() == cop::conj ? qvr_test::conj(v) : v;
    }
    cx<T> op_b(int64_t l, int64_t j) const {
        const cx<T> v = b_stored(l, j);
        return kb() == cop::conj ? qvr_test::conj(v) : v;
    }
    cx<T> c_get(int64_t i, int64_t j) const { return load_cx(c, i + j * ldc); }
    void c_set(int64_t i, int64_t j, cx<T> v) const { store_cx(c, i + j * ldc, v); }

    // The same call restricted to rows [i0, i0 + rows), columns [j0, j0 + cols)
    // and inner indexes [l0, l0 + depth), as a driver passes it to a routine
    // on the caller's arrays.
    cgemm_args sub(int64_t i0, int64_t rows, int64_t j0, int64_t cols, int64_t l0, int64_t depth) const {
        cgemm_args s = *this;
        s.m = rows;
        s.n = cols;
        s.k = depth;
        s.a = a + 2 * (ka() == cop::none ? i0 + l0 * lda : l0 + i0 * lda);
        s.b = b + 2 * (kb() == cop::none ? l0 + j0 * ldb : j0 + l0 * ldb);
        s.c = c + 2 * (i0 + j0 * ldc);
        return s;
    }
};

// ---------------------------------------------------------------------------
// 2. alpha folded into A

// alpha * x: real ar*xr - ai*xi, imaginary xr*ai + xi*ar, every product
// rounded, then one addition or subtraction.
template <class T>
inline cx<T> alpha_times(cx<T> alpha, cx<T> x) {
    return {alpha.re * x.re - alpha.im * x.im, x.re * alpha.im + x.im * alpha.re};
}
// alpha * conj(x), the conjugation folded into the formula:
// real ar*xr + xi*ai, imaginary xr*ai - xi*ar.
template <class T>
inline cx<T> alpha_times_conj(cx<T> alpha, cx<T> x) {
    return {alpha.re * x.re + x.im * alpha.im, x.re * alpha.im - x.im * alpha.re};
}
// The packed value of alpha * op(A)(i, l) (conjugation folded, not flipped).
template <class T>
inline cx<T> packed_a(const cgemm_args<T>& g, int64_t i, int64_t l) {
    const cx<T> v = g.a_stored(i, l);
    return g.ka() == cop::conj ? alpha_times_conj(g.alpha, v) : alpha_times(g.alpha, v);
}

// ---------------------------------------------------------------------------
// 3. Sums of one K block

// The packed inner kernels' running pair: from (+0, +0), per step with the
// packed A value a and the B value b:
//   r <- (r + b.re*a.re) - b.im*a.im;   s <- (s + b.re*a.im) + b.im*a.re.
template <class T>
struct running_pair {
    T r = T(0), s = T(0);
    void step(cx<T> a, cx<T> b) {
        r = r + b.re * a.re;
        r = r - b.im * a.im;
        s = s + b.re * a.im;
        s = s + b.im * a.re;
    }
    cx<T> value() const { return {r, s}; }
};

// The running pair over the inner indexes [l0, l0 + len) of element (i, j),
// with alpha folded into A.
template <class T>
inline cx<T> packed_block_sum(const cgemm_args<T>& g, int64_t i, int64_t j, int64_t l0, int64_t len) {
    running_pair<T> p;
    for (int64_t l = l0; l < l0 + len; ++l) p.step(packed_a(g, i, l), g.op_b(l, j));
    return p.value();
}

// Four real sums kept apart and combined once: rr = sum a.re*b.re,
// ii = sum a.im*b.im, ri = sum a.re*b.im, ir = sum a.im*b.re, each a chain
// from +0 in increasing l, the product rounded first (separate) or fused into
// the add; then re = rr - ii, im = ri + ir.
template <class T>
struct four_sums {
    rounding round = rounding::separate;
    T rr = T(0), ii = T(0), ri = T(0), ir = T(0);
    explicit four_sums(rounding r = rounding::separate) : round(r) {}
    void step(cx<T> a, cx<T> b) {
        if (round == rounding::fused) {
            rr = std::fma(a.re, b.re, rr);
            ii = std::fma(a.im, b.im, ii);
            ri = std::fma(a.re, b.im, ri);
            ir = std::fma(a.im, b.re, ir);
        } else {
            rr = rr + a.re * b.re;
            ii = ii + a.im * b.im;
            ri = ri + a.re * b.im;
            ir = ir + a.im * b.re;
        }
    }
    cx<T> value() const { return {rr - ii, ri + ir}; }
};

// The terms of a dot: term(l) for l in [0, k), each a rounded complex value.
template <class T>
using term_fn = std::function<cx<T>(int64_t)>;

// Scheme P: even and odd partial sums from +0 over steps 0 .. 2*floor(k/2)-1,
// combined once (even + odd), then the last step alone when k is odd.
template <class T>
cx<T> dot_scheme_p(int64_t k, const term_fn<T>& term);
// Scheme E: pairs over the first 8*floor(k/8) steps combined to s8 (+0 when
// k < 8); when at least two steps remain, the pairs of the rest restart with
// even = s8, odd = +0 and are combined; a last odd step is added alone.
template <class T>
cx<T> dot_scheme_e(int64_t k, const term_fn<T>& term);
// Four partial sums by l mod 4 over the first 4*floor(k/4) steps, each from
// +0, combined as ((s0 + s1) + s2) + s3, then the remaining steps one at a
// time in increasing l.
template <class T>
cx<T> dot_mod4(int64_t k, const term_fn<T>& term);
// One running sum from +0 in increasing l.
template <class T>
cx<T> dot_chain(int64_t k, const term_fn<T>& term);

// ---------------------------------------------------------------------------
// 4. Write-back rules

// How a packed kernel's block result meets C.
enum class kernel_rule {
    general_beta,  // acc + t, t = (cr*br - ci*bi, ci*br + cr*bi)
    beta_zero,     // acc; C not read
    add_c,         // acc + C (beta one and every later block)
};
template <class T>
inline cx<T> kernel_write(kernel_rule rule, cx<T> acc, cx<T> c_old, cx<T> beta) {
    switch (rule) {
        case kernel_rule::beta_zero:
            return acc;
        case kernel_rule::add_c:
            return {acc.re + c_old.re, acc.im + c_old.im};
        case kernel_rule::general_beta:
        default: {
            const T t = c_old.re * beta.re - c_old.im * beta.im;
            const T u = c_old.im * beta.re + c_old.re * beta.im;
            return {acc.re + t, acc.im + u};
        }
    }
}
// The rule a driver picks for its first block by exact comparisons of beta.
template <class T>
inline kernel_rule first_block_rule(cx<T> beta) {
    if (is_one(beta)) return kernel_rule::add_c;
    if (is_zero(beta)) return kernel_rule::beta_zero;
    return kernel_rule::general_beta;
}

// C scaling (beta * C, products rounded, one add): real br*cr - ci*bi,
// imaginary br*ci + cr*bi.
template <class T>
inline cx<T> scale_c(cx<T> beta, cx<T> c) {
    return {beta.re * c.re - c.im * beta.im, beta.re * c.im + c.re * beta.im};
}

// A rounded complex product added to C: c + x*y with x*y formed by
// mul_separate, then one addition per part.
template <class T>
inline cx<T> add_product(cx<T> c, cx<T> x, cx<T> y) {
    return add(c, mul_separate(x, y));
}

// Dot forms: alpha*s when beta is zero (C not read), else beta*C + alpha*s,
// both complex products rounded, then added (beta one is not special).
template <class T>
inline cx<T> dot_write(cx<T> s, cx<T> alpha, cx<T> beta, cx<T> c_old) {
    const cx<T> as = mul_separate(alpha, s);
    if (is_zero(beta)) return as;
    return add(mul_separate(beta, c_old), as);
}

// ---------------------------------------------------------------------------
// 5. K block orders: k_blocks_remainder_first (tail first) and
// k_blocks_forward of gemm_model.h.

// ---------------------------------------------------------------------------
// 6. Whole-routine models (they update g.c in place)

// The single-complex unpacked routine on the caller's arrays: the
// column-update form for (N, N), (N, T), (N, C) and (T, C); the dot form
// with rows in groups of four by scheme P and the other rows by scheme E for
// (T, N) and (C, N); scheme E for every row of (T, T), (C, T), (C, C).
template <class T>
void model_cgemm_unpacked(const cgemm_args<T>& g);

// The blocked entry of the baseline paths. Row group `rg` (4 single, 2
// double), column groups of 4, panels of 2000 columns (values do not depend
// on them), depth blocks of 64 with the tail first. `unpacked` models the
// routine used for small problems, the row edge of every block and the
// column edge of transb C; `gemv_column(jj)` must give column jj over the
// whole inner dimension as the member's GEMV does (transb N or T).
template <class T>
struct entry_model_parts {
    int64_t row_group = 4;
    std::function<void(const cgemm_args<T>&)> unpacked;
    std::function<void(const cgemm_args<T>&, int64_t jj)> gemv_column;
    bool buffer_fails = false;  // the work buffer cannot be had
};
template <class T>
void model_complex_gemm_entry(const cgemm_args<T>& g, const entry_model_parts<T>& parts);

// ---------------------------------------------------------------------------
// 7. Special values

// The complex scalars of the alpha and beta tables: zeros with every sign
// pattern that must still count as zero, a NaN part that must not, beta one
// with a negative-zero imaginary part, a tiny imaginary part that leaves beta
// general, a pure imaginary beta and a NaN imaginary part.
template <class T>
std::vector<cx<T>> special_alphas() {
    const T nan = std::numeric_limits<T>::quiet_NaN();
    return {{T(0), T(0)}, {-T(0), T(0)}, {T(0), -T(0)}, {nan, T(0)}};
}
template <class T>
std::vector<cx<T>> special_betas() {
    const T nan = std::numeric_limits<T>::quiet_NaN();
    return {{T(0), T(0)}, {-T(0), -T(0)}, {T(1), -T(0)}, {T(1), T(1e-30)}, {T(0), T(1)}, {T(0), nan}};
}

// ---------------------------------------------------------------------------
// 8. The update form's SSE grouping of eight, and the double-complex unpacked
// routine of the baseline path and of reproducible mode

// One element of the update form: from c, for blocks of eight steps while
// eight remain, c = (((p4 + p5) + p6) + p7) + ((((c + p0) + p1) + p2) + p3)
// with p0..p7 the block's products in step order; the remaining steps are
// added one at a time.
template <class T>
cx<T> update_groups_of_eight(cx<T> c, int64_t k, const term_fn<T>& term);

// zgemm_unpacked_sse2 / zgemm_unpacked_cnr: the update form for (N, *) and
// (T, C), its products in the SSE grouping of eight when op(A) = A and one by
// one for (T, C); the dot form with alpha * s or beta * C + alpha * s, whose
// sums are: (T, N) rows in groups of four by dot_chain, the last m mod 4 rows
// by dot_mod4; (T, T) every row by dot_mod4; (C, *) every row by dot_chain.
template <class T>
void model_zgemm_unpacked_baseline(const cgemm_args<T>& g);

extern template cx<float> dot_scheme_p<float>(int64_t, const term_fn<float>&);
extern template cx<double> dot_scheme_p<double>(int64_t, const term_fn<double>&);
extern template cx<float> dot_scheme_e<float>(int64_t, const term_fn<float>&);
extern template cx<double> dot_scheme_e<double>(int64_t, const term_fn<double>&);
extern template cx<float> dot_mod4<float>(int64_t, const term_fn<float>&);
extern template cx<double> dot_mod4<double>(int64_t, const term_fn<double>&);
extern template cx<float> dot_chain<float>(int64_t, const term_fn<float>&);
extern template cx<double> dot_chain<double>(int64_t, const term_fn<double>&);
extern template void model_cgemm_unpacked<float>(const cgemm_args<float>&);
extern template cx<float> update_groups_of_eight<float>(cx<float>, int64_t, const term_fn<float>&);
extern template cx<double> update_groups_of_eight<double>(cx<double>, int64_t, const term_fn<double>&);
extern template void model_zgemm_unpacked_baseline<double>(const cgemm_args<double>&);
extern template void model_complex_gemm_entry<float>(const cgemm_args<float>&, const entry_model_parts<float>&);
extern template void model_complex_gemm_entry<double>(const cgemm_args<double>&, const entry_model_parts<double>&);

}  // namespace qvr_test
