// A model of the real GEMV members, y := alpha * op(A) * x + beta * y, that
// replays a stated order of operations so that a member can be compared bit
// for bit:
//
//   vec_ref<T>{data, len, inc}      logical element k of a strided vector
//                                   (negative inc walks from the far end,
//                                   zero reuses element 0)
//   front(plain, m, n, alpha, beta, y)
//                                   the drivers' front: m or n zero returns,
//                                   alpha 0 with beta 1 returns, the beta
//                                   pass (beta 0 stores +0, incy 0 multiplies
//                                   the one element leny times), alpha 0
//                                   returns; true when the product follows
//   n_chain(form, ...)              trans N as column-order chains: for every
//                                   row, the columns in ascending order,
//                                   y = fma(a, fl(alpha x), y) (fused) or
//                                   y + a * fl(x alpha) (separate)
//   dot_order<T>                    one dot product's order: which
//                                   accumulator lane each row goes to (or
//                                   the tail, added one row at a time after
//                                   the lanes are reduced), fused or
//                                   separate accumulation, the reduction
//                                   tree, an optional seed of lane 0 by the
//                                   first product
//   dot(order, m, column, x)        that dot product; dot_lanes gives
//                                   the lanes before the reduction
//   t_dots(order, apply, ...)       the transposed product, one dot per
//                                   column, alpha applied to each finished
//                                   dot (fused or separate), optionally per
//                                   block of `rows_per_block` rows (the
//                                   blocked drivers' 1000-row pieces)
//   reductions: fold_halves         (a_k + a_{k+L/2}) repeatedly (the tree
//                                   s_k = a_k + a_{k+4}, (s0+s1)+(s2+s3))
//               adjacent_pairs      (a0 + a1) + (a2 + a3), ... as a tree
//
// Complex forms (separate and fused with a named split factor) are in
// gemv_model_complex.h.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/strided.h"
#include "service/qvr_types.h"

namespace qvr_test::gemv {

template <class T> struct vec_ref {
    T* data;
    qvr_int len, inc;
    T& operator()(qvr_int k) const { return data[at(len, inc, k)]; }
};

enum class form { separate, fused };

// a * b + c in the stated form.
template <class T> T mul_add(form f, T a, T b, T c) { return f == form::fused ? std::fma(a, b, c) : c + a * b; }

inline bool plain_trans(char t) { return t == 'N' || t == 'n'; }

// The drivers' front; y is the whole of y (leny elements with incy).
template <class T> bool front(bool plain, qvr_int m, qvr_int n, T alpha, T beta, vec_ref<T> y) {
    if (m == 0 || n == 0) return false;
    if (alpha == T(0) && beta == T(1)) return false;
    const qvr_int leny = plain ? m : n;
    if (leny >= 1 && !(beta == T(1))) {
        if (y.inc == 0) {
            if (beta == T(0)) y(0) = T(0);
            else
                for (qvr_int k = 0; k < leny; ++k) y(0) = y(0) * beta;
        } else {
            for (qvr_int k = 0; k < leny; ++k) y(k) = beta == T(0) ? T(0) : y(k) * beta;
        }
    }
    return !(alpha == T(0));
}

// Trans N: per row, columns ascending, with the multiplier t_j =
// fl(alpha * x_j) (the same value as fl(x_j * alpha)): y_i = fma(a_ij, t_j,
// y_i) (fused) or y_i + fl(a_ij * t_j) (separate). Rows [0, m) of y
// (incy != 0).
template <class T>
void n_chain(form f, qvr_int m, qvr_int n, T alpha, const T* a, qvr_int lda, vec_ref<const T> x, vec_ref<T> y) {
    for (qvr_int j = 0; j < n; ++j) {
        const T t = alpha * x(j);
        for (qvr_int i = 0; i < m; ++i) y(i) = mul_add(f, a[i + j * lda], t, y(i));
    }
}

// Reduction trees over a vector of lane values.
template <class T> using reduction = std::function<T(std::vector<T>)>;

// a_k + a_{k+L/2} for k < L/2, repeated until one lane is left.
template <class T> T fold_halves(std::vector<T> v) {
    for (std::size_t w = v.size(); w > 1; w /= 2)
        for (std::size_t k = 0; k < w / 2; ++k) v[k] = v[k] + v[k + w / 2];
    return v[0];
}

// (a0 + a1), (a2 + a3), ... then the same on the sums until one is left.
template <class T> T adjacent_pairs(std::vector<T> v) {
    while (v.size() > 1) {
        std::vector<T> h(v.size() / 2);
        for (std::size_t k = 0; k < h.size(); ++k) h[k] = v[2 * k] + v[2 * k + 1];
        v = h;
    }
    return v[0];
}

template <class T> struct dot_order {
    int lanes = 1;  // accumulator lanes, all starting at +0 (lane 0 at the seed when seeded)
    // Lane of row i in a dot of m rows; -1 sends the row to the tail.
    std::function<int(qvr_int i, qvr_int m)> lane_of = [](qvr_int, qvr_int) { return 0; };
    form accumulate = form::fused;  // lane = fma(a, x, lane) or lane + fl(a * x)
    reduction<T> reduce = fold_halves<T>;
    bool seed_first = false;  // lane 0 starts at fl(a_0 x_0) and row 0 is not laned again
    form tail = form::separate;
};

// Row i to lane i mod L over the whole column (a masked tail continues the
// lanes), fused, reduced by `r`.
template <class T> dot_order<T> modular_lanes(int lanes, reduction<T> r, form f = form::fused) {
    dot_order<T> o;
    o.lanes = lanes;
    o.lane_of = [lanes](qvr_int i, qvr_int) { return int(i % lanes); };
    o.accumulate = f;
    o.reduce = r;
    return o;
}

// The lanes of a dot product before the reduction and the tail rows (the
// rows the order sends to the tail).
template <class T>
std::vector<T> dot_lanes(const dot_order<T>& o, qvr_int m, const T* col, vec_ref<const T> x,
                         std::vector<qvr_int>* tail_rows = nullptr) {
    std::vector<T> lane(o.lanes, T(0));
    qvr_int first = 0;
    if (o.seed_first && m > 0) {
        lane[0] = col[0] * x(0);
        first = 1;
    }
    for (qvr_int i = first; i < m; ++i) {
        const int l = o.lane_of(i, m);
        if (l < 0) {
            if (tail_rows) tail_rows->push_back(i);
            continue;
        }
        lane[l] = mul_add(o.accumulate, col[i], x(i), lane[l]);
    }
    return lane;
}

template <class T> T dot(const dot_order<T>& o, qvr_int m, const T* col, vec_ref<const T> x) {
    std::vector<qvr_int> tail_rows;
    T s = o.reduce(dot_lanes(o, m, col, x, &tail_rows));
    for (qvr_int i : tail_rows) s = mul_add(o.tail, col[i], x(i), s);
    return s;
}

// Transposed product: per column j, the dot of each block of rows_per_block
// rows (0: one block), then y_j = fma(alpha, d, y_j) (fused) or
// d * alpha + y_j (separate), block by block in ascending order.
template <class T>
void t_dots(const dot_order<T>& o, form apply, qvr_int rows_per_block, qvr_int m, qvr_int n, T alpha, const T* a,
            qvr_int lda, vec_ref<const T> x, vec_ref<T> y) {
    const qvr_int blk = rows_per_block > 0 ? rows_per_block : (m > 0 ? m : 1);
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int r0 = 0; r0 < m; r0 += blk) {
            const qvr_int rows = m - r0 < blk ? m - r0 : blk;
            // The piece: logical elements r0 ... r0 + rows - 1 of x.
            std::vector<T> xs(rows);
            for (qvr_int k = 0; k < rows; ++k) xs[k] = x(r0 + k);
            const T d = dot(o, rows, a + r0 + j * lda, vec_ref<const T>{xs.data(), rows, 1});
            y(j) = apply == form::fused ? std::fma(alpha, d, y(j)) : d * alpha + y(j);
        }
}

// Short text of a call, for failure messages.
std::string call_text(char trans, qvr_int m, qvr_int n, qvr_int lda, qvr_int incx, qvr_int incy);

}  // namespace qvr_test::gemv
