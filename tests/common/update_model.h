// Element model of the inner-dimension-one GEMM updates and the rank-one
// updates: every element of C (or A) is updated on its own,
//     c := beta * c + t * a_i,   t = alpha * b_j formed once per column,
// in one of three update cases chosen once per call:
//     beta 0      c := t * a_i           (c is not read)
//     beta 1      c := c + t * a_i       (no product with beta)
//     general     c := beta * c + t * a_i
// and, for alpha 0, beta 0 clears c to +0, beta 1 leaves it, any other beta
// scales it: c := beta * c.
//
// Real elements have three forms:
//     separate       every product and the sum rounded on their own;
//     fused_update   t * a_i fused into the sum: fma(t, a_i, c) or
//                    fma(t, a_i, fl(beta c)); beta 0 still fl(t a_i);
//     fused_scale    beta * c fused into the sum: fma(beta, c, fl(t a_i));
//                    beta 0 and beta 1 as separate.
// Complex elements use the product forms of gemv_model_complex.h (separate,
// or fused with a named split factor); the sums stay one rounded addition
// per part. Which factor is split may depend on the row: a rule names a
// block step and the products of the block rows and of the leftover rows.
// Build with -ffp-contract=off (the project's flags) so nothing else fuses.
#pragma once
#include <cmath>
#include <string>

#include "common/gemv_model_complex.h"
#include "service/qvr_types.h"

namespace qvr_test {
namespace update {

enum class update_case { beta_zero, beta_one, general };

template <class T>
inline update_case classify(T beta) {
    return beta == T(0) ? update_case::beta_zero : beta == T(1) ? update_case::beta_one : update_case::general;
}
template <class T>
inline update_case classify(cx<T> beta) {
    return is_zero(beta) ? update_case::beta_zero : is_one(beta) ? update_case::beta_one : update_case::general;
}

// ---- real elements -------------------------------------------------------

enum class real_form { separate, fused_update, fused_scale };

template <class T>
inline T real_element(update_case k, real_form f, T c, T beta, T t, T a) {
    switch (k) {
    case update_case::beta_zero: return t * a;
    case update_case::beta_one:
        return f == real_form::fused_update ? std::fma(t, a, c) : c + t * a;
    case update_case::general:
        if (f == real_form::fused_update) return std::fma(t, a, beta * c);
        if (f == real_form::fused_scale) return std::fma(beta, c, t * a);
        return beta * c + t * a;
    }
    return c;
}

// The real form per row: rows below step * floor(m / step) take `block`,
// the others `leftover` (step 0: every row is a leftover row).
struct real_rule {
    real_form block = real_form::separate;
    real_form leftover = real_form::separate;
    qvr_int step = 0;
    real_form form(qvr_int i, qvr_int m) const { return step > 0 && i < step * (m / step) ? block : leftover; }
    std::string text() const;
};

// The whole K = 1 call on real data: a_i at a[i * inca], b_j at b[j * incb],
// C(i, j) at c[i + j * ldc], the increments used as given.
template <class T>
void real_k1(qvr_int m, qvr_int n, T alpha, const T* a, qvr_int inca, const T* b, qvr_int incb, T beta, T* c,
             qvr_int ldc, const real_rule& rule = {});

// ---- complex elements ----------------------------------------------------

// The products of one complex row. Operand order, which names the split
// factor: update = prod(a_i, t) (first: a_i, second: t); scale =
// prod(c, beta) (first: c, second: beta).
struct complex_row_rule {
    complex_product update = separate_product;
    complex_product scale = separate_product;
};

// The complex rule of a member for one call: the column factor
// t = prod(b_j, alpha) (first: b_j, second: alpha), the scaling of C when
// alpha is 0 (prod(c, beta)), and the row products of block rows (below
// step * floor(m / step)) and leftover rows (step 0: all rows leftover).
struct complex_rule {
    complex_product column = separate_product;
    complex_product alpha_zero_scale = separate_product;
    complex_row_rule block, leftover;
    qvr_int step = 0;
    const complex_row_rule& row(qvr_int i, qvr_int m) const {
        return step > 0 && i < step * (m / step) ? block : leftover;
    }
    std::string text() const;
};

// Every product separate (the members that round both products of a part).
inline complex_rule separate_rule() { return {}; }
// Every product of every row fused with the same splits.
inline complex_rule fused_rule(split_factor column, split_factor update, split_factor scale,
                               split_factor alpha_zero_scale) {
    complex_rule r;
    r.column = fused_product(column);
    r.alpha_zero_scale = fused_product(alpha_zero_scale);
    r.block = r.leftover = {fused_product(update), fused_product(scale)};
    return r;
}

template <class T>
inline cx<T> complex_element(update_case k, const complex_row_rule& r, cx<T> c, cx<T> beta, cx<T> t, cx<T> a) {
    const cx<T> p = r.update(a, t);
    switch (k) {
    case update_case::beta_zero: return p;
    case update_case::beta_one: return add(c, p);
    case update_case::general: return add(r.scale(c, beta), p);
    }
    return c;
}

// The whole K = 1 call on complex data (interleaved re, im): a_i at element
// i * inca of a, b_j at element j * incb of b, C(i, j) at element
// i + j * ldc of c; conj_a / conj_b flip the imaginary sign of each element
// as it is loaded.
template <class T>
void complex_k1(qvr_int m, qvr_int n, bool conj_a, bool conj_b, cx<T> alpha, const T* a, qvr_int inca, const T* b,
                qvr_int incb, cx<T> beta, T* c, qvr_int ldc, const complex_rule& rule);

extern template void real_k1<float>(qvr_int, qvr_int, float, const float*, qvr_int, const float*, qvr_int, float,
                                    float*, qvr_int, const real_rule&);
extern template void real_k1<double>(qvr_int, qvr_int, double, const double*, qvr_int, const double*, qvr_int,
                                     double, double*, qvr_int, const real_rule&);
extern template void complex_k1<float>(qvr_int, qvr_int, bool, bool, cx<float>, const float*, qvr_int,
                                       const float*, qvr_int, cx<float>, float*, qvr_int, const complex_rule&);
extern template void complex_k1<double>(qvr_int, qvr_int, bool, bool, cx<double>, const double*, qvr_int,
                                        const double*, qvr_int, cx<double>, double*, qvr_int, const complex_rule&);

}  // namespace update
}  // namespace qvr_test
