// Scalar model of a GEMM whose accumulation order is stated member by member.
//
// A blocked GEMM gives every element of C a fixed sequence of rounded
// operations: how the inner indices are cut into K blocks, how one block's
// products are summed (one running chain, lanes, fused or not), where alpha is
// multiplied in, and how the block's result meets C. The model replays that
// sequence one element at a time with plain scalar operations, so a whole
// driver can be compared with it bit for bit.
//
// A test describes its member with a rule `c_new = rule(e, c_old)` applied to
// every element of the m-by-n block; `e` gives the element's row of op(A), its
// column of op(B), the scalars, and the summation helpers below. A typical
// rule for a packed kernel that folds alpha into A and adds each K block's
// fresh sum onto C after scaling by beta:
//
//     qvr_test::model_gemm(g, [&](const qvr_test::gemm_elem<double>& e, double c) {
//         c = qvr_test::beta_step(c, e.beta());
//         for (auto blk : qvr_test::k_blocks_forward(e.k(), 128))
//             c = e.sum(qvr_test::alpha_into_a, blk) + c;
//         return c;
//     });
//
// The model never reads C where the rule does not: a rule that stores a fresh
// sum ignores `c`, so NaN in C vanishes exactly as in the member.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace qvr_test {

// ---------------------------------------------------------------------------
// Operands

// The thirteen arguments of a GEMM, by value. op(A) is m-by-k, op(B) k-by-n,
// C m-by-n, all column-major; a transposition character other than "N"/"n"
// means the transpose.
template <class T>
struct gemm_args {
    char transa = 'N', transb = 'N';
    int64_t m = 0, n = 0, k = 0;
    T alpha = T(1);
    const T* a = nullptr;
    int64_t lda = 1;
    const T* b = nullptr;
    int64_t ldb = 1;
    T beta = T(0);
    T* c = nullptr;
    int64_t ldc = 1;

    bool a_trans() const { return transa != 'N' && transa != 'n'; }
    bool b_trans() const { return transb != 'N' && transb != 'n'; }
    T op_a(int64_t i, int64_t l) const { return a_trans() ? a[l + i * lda] : a[i + l * lda]; }
    T op_b(int64_t l, int64_t j) const { return b_trans() ? b[j + l * ldb] : b[l + j * ldb]; }
    T& c_at(int64_t i, int64_t j) const { return c[i + j * ldc]; }
};

// ---------------------------------------------------------------------------
// Rounded operations. Tests are compiled with -ffp-contract=off, so `x * y + z`
// is two roundings; `fused` is the single rounding of std::fma.

template <class T> inline T rmul(T x, T y) { return x * y; }
template <class T> inline T radd(T x, T y) { return x + y; }
template <class T> inline T rfma(T x, T y, T z) { return std::fma(x, y, z); }

// ---------------------------------------------------------------------------
// How one product term is formed and added.

// Where alpha enters a term: multiplied into the packed A value, into the B
// factor, or not at all (a dot form that scales the finished sum).
enum class alpha_at { a, b, none };

// Whether the product is rounded before the add, or fused with it.
enum class rounding { separate, fused };

struct term_rule {
    alpha_at alpha = alpha_at::a;
    rounding round = rounding::separate;
};

// The usual rules, named for the kernels that use them.
inline constexpr term_rule alpha_into_a{alpha_at::a, rounding::separate};        // packed A holds alpha*A
inline constexpr term_rule alpha_into_b{alpha_at::b, rounding::separate};        // t = alpha*b, then a*t
inline constexpr term_rule plain_product{alpha_at::none, rounding::separate};    // a*b, alpha applied later
inline constexpr term_rule alpha_into_a_fused{alpha_at::a, rounding::fused};
inline constexpr term_rule alpha_into_b_fused{alpha_at::b, rounding::fused};
inline constexpr term_rule plain_product_fused{alpha_at::none, rounding::fused};

// A run of inner indices [k0, k0 + len).
struct k_block {
    int64_t k0 = 0, len = 0;
    int64_t end() const { return k0 + len; }
};

// K blocks of length kb from 0 upwards, the last one shorter.
std::vector<k_block> k_blocks_forward(int64_t k, int64_t kb);

// The remainder block first: [k - t, k) with t = k mod kb (kb when that is 0),
// then [0, kb), [kb, 2kb), ... up to k - t.
std::vector<k_block> k_blocks_remainder_first(int64_t k, int64_t kb);

// How the terms of one sum are spread over partial sums (lanes).
//
// Terms l0 .. l1-1 (count = l1 - l0). When count < min_terms the lanes are not
// used: the sum is the chain from `start` over all terms in increasing l.
// Otherwise:
//   - the first `head` terms are chained onto `start`; that value starts lane 0,
//     every other lane starts at +0;
//   - the body, the largest multiple of `unit` (0 means `lanes`) terms after the
//     head, goes to lane (l - l0 - head) mod lanes, each lane a chain in
//     increasing l;
//   - the lanes are combined: fold_halves adds lane r and lane r + L/2 lane by
//     lane until one is left (four lanes: (l0 + l2) + (l1 + l3)); in_order is
//     ((l0 + l1) + l2) + ...;
//   - the remaining terms are chained onto the combined value, in increasing l
//     or, with tail_backward, from the last to the first.
struct lane_split {
    int lanes = 4;
    int64_t head = 0;
    int64_t unit = 0;
    int64_t min_terms = 0;
    enum combine_kind { fold_halves, in_order } combine = fold_halves;
    bool tail_backward = false;
};

// ---------------------------------------------------------------------------
// One element of C seen by a rule.

template <class T>
class gemm_elem {
public:
    gemm_elem(const gemm_args<T>& g, int64_t i, int64_t j) : g_(g), i_(i), j_(j) {}

    int64_t i() const { return i_; }
    int64_t j() const { return j_; }
    int64_t m() const { return g_.m; }
    int64_t n() const { return g_.n; }
    int64_t k() const { return g_.k; }
    T alpha() const { return g_.alpha; }
    T beta() const { return g_.beta; }
    const gemm_args<T>& args() const { return g_; }

    // op(A)(i, l) and op(B)(l, j) of this element.
    T a(int64_t l) const { return g_.op_a(i_, l); }
    T b(int64_t l) const { return g_.op_b(l, j_); }

    // The rounded product of term l as the rule forms it, for a sum that
    // starts from its first product rather than from +0.
    T product(term_rule r, int64_t l) const {
        T x, y;
        factors(r, l, x, y);
        return rmul(x, y);
    }

    // The two factors of term l: (alpha*a, b), (a, alpha*b) or (a, b).
    void factors(term_rule r, int64_t l, T& x, T& y) const {
        switch (r.alpha) {
            case alpha_at::a: x = rmul(g_.alpha, a(l)); y = b(l); break;
            case alpha_at::b: x = a(l); y = rmul(g_.alpha, b(l)); break;
            default: x = a(l); y = b(l); break;
        }
    }

    // s + term l, with the rule's rounding.
    T add_term(term_rule r, T s, int64_t l) const {
        T x, y;
        factors(r, l, x, y);
        return r.round == rounding::fused ? rfma(x, y, s) : radd(s, rmul(x, y));
    }

    // Chain: start + term l0 + term l0+1 + ... + term l1-1, one rounding each
    // (two without fusion), in increasing l.
    T chain(term_rule r, T start, int64_t l0, int64_t l1) const {
        for (int64_t l = l0; l < l1; ++l) start = add_term(r, start, l);
        return start;
    }
    T chain_back(term_rule r, T start, int64_t l0, int64_t l1) const {
        for (int64_t l = l1 - 1; l >= l0; --l) start = add_term(r, start, l);
        return start;
    }

    // A fresh sum of a K block, started from +0.
    T sum(term_rule r, k_block blk) const { return chain(r, T(0), blk.k0, blk.end()); }

    // A sum spread over lanes (see lane_split).
    T split_sum(term_rule r, T start, int64_t l0, int64_t l1, const lane_split& s) const;

    // A chain in which each full group of `group` terms from l0 is added as
    // u + v, u the chain of the group's first `split` terms onto the running
    // value and v the chain of its other terms starting from their first
    // product; the terms after the last full group are chained. Some kernels
    // take this form on rows they handle one at a time before an aligned
    // boundary.
    T grouped_chain(term_rule r, T start, int64_t l0, int64_t l1, int64_t group, int64_t split) const;

private:
    const gemm_args<T>& g_;
    int64_t i_, j_;
};

// ---------------------------------------------------------------------------
// How a result meets C.

// The beta step of a member that scales C apart: beta == 0 stores +0 without
// reading C, beta == 1 leaves C, any other beta (NaN too) multiplies.
template <class T> inline T beta_step(T c, T beta) {
    if (beta == T(0)) return T(0);
    if (beta == T(1)) return c;
    return rmul(c, beta);
}

// A first-block kernel with beta folded in: beta == 0 stores s, beta == 1
// gives s + c, any other beta s + c*beta.
template <class T> inline T merge_beta_folded(T s, T c, T beta) {
    if (beta == T(0)) return s;
    if (beta == T(1)) return radd(s, c);
    return radd(s, rmul(c, beta));
}

// A dot form that scales its finished sum: beta != 0 gives beta*c + alpha*s,
// beta == 0 gives alpha*s without reading C.
template <class T> inline T merge_dot(T s, T c, T alpha, T beta) {
    if (beta == T(0)) return rmul(alpha, s);
    return radd(rmul(beta, c), rmul(alpha, s));
}

// ---------------------------------------------------------------------------
// Applying a rule to a whole C.

// c(i, j) := rule(elem(i, j), c(i, j)) for every element of the m-by-n block of
// g.c; nothing outside the block is touched. `rule` may ignore its c argument.
template <class T, class Rule>
void model_gemm(const gemm_args<T>& g, Rule&& rule) {
    for (int64_t j = 0; j < g.n; ++j)
        for (int64_t i = 0; i < g.m; ++i) {
            gemm_elem<T> e(g, i, j);
            g.c_at(i, j) = rule(e, g.c_at(i, j));
        }
}

// ---------------------------------------------------------------------------
// Long-double reference, for members whose order is not fixed.

// ref[i + j*m] = alpha * sum_l op(A)(i,l) op(B)(l,j) + beta * C(i,j), in long
// double; beta == 0 does not read C. `bound[i + j*m]` receives
// |alpha| sum |a||b| + |beta c|, the scale of the rounding error.
template <class T>
void reference_gemm(const gemm_args<T>& g, std::vector<long double>& ref, std::vector<long double>* bound = nullptr);

}  // namespace qvr_test
