#include "common/complex_gemm_model.h"

namespace qvr_test {

template <class T>
cx<T> dot_scheme_p(int64_t k, const term_fn<T>& term) {
    if (k < 0) k = 0;
    cx<T> even{T(0), T(0)}, odd{T(0), T(0)};
    const int64_t pairs_end = 2 * (k / 2);
    for (int64_t l = 0; l < pairs_end; l += 2) {
        even = add(even, term(l));
        odd = add(odd, term(l + 1));
    }
    cx<T> s = add(even, odd);
    if (k % 2 != 0) s = add(s, term(k - 1));
    return s;
}

template <class T>
cx<T> dot_scheme_e(int64_t k, const term_fn<T>& term) {
    if (k < 0) k = 0;
    const int64_t k8 = 8 * (k / 8);
    cx<T> s8{T(0), T(0)};
    if (k >= 8) {
        cx<T> even{T(0), T(0)}, odd{T(0), T(0)};
        for (int64_t l = 0; l < k8; l += 2) {
            even = add(even, term(l));
            odd = add(odd, term(l + 1));
        }
        s8 = add(even, odd);
    }
    const int64_t rest = k - k8;
    cx<T> s = s8;
    if (rest >= 2) {
        cx<T> even = s8, odd{T(0), T(0)};
        const int64_t end = k8 + 2 * (rest / 2);
        for (int64_t l = k8; l < end; l += 2) {
            even = add(even, term(l));
            odd = add(odd, term(l + 1));
        }
        s = add(even, odd);
    }
    if (rest % 2 != 0) s = add(s, term(k - 1));
    return s;
}

template <class T>
cx<T> dot_mod4(int64_t k, const term_fn<T>& term) {
    if (k < 0) k = 0;
    cx<T> p[4] = {{T(0), T(0)}, {T(0), T(0)}, {T(0), T(0)}, {T(0), T(0)}};
    const int64_t k4 = 4 * (k / 4);
    for (int64_t l = 0; l < k4; ++l) p[l % 4] = add(p[l % 4], term(l));
    cx<T> s = add(add(add(p[0], p[1]), p[2]), p[3]);
    for (int64_t l = k4; l < k; ++l) s = add(s, term(l));
    return s;
}

template <class T>
cx<T> dot_chain(int64_t k, const term_fn<T>& term) {
    if (k < 0) k = 0;
    cx<T> s{T(0), T(0)};
    for (int64_t l = 0; l < k; ++l) s = add(s, term(l));
    return s;
}

template <class T>
void model_cgemm_unpacked(const cgemm_args<T>& g) {
    if (g.m < 1 || g.n < 1) return;
    const cop ka = g.ka(), kb = g.kb();
    const bool update_form = ka == cop::none || (ka == cop::trans && kb == cop::conj);
    if (update_form) {
        for (int64_t j = 0; j < g.n; ++j) {
            for (int64_t i = 0; i < g.m; ++i) {
                cx<T> c{T(0), T(0)};
                if (!is_zero(g.beta)) {
                    c = g.c_get(i, j);
                    if (!is_one(g.beta)) c = mul_separate(g.beta, c);
                }
                for (int64_t l = 0; l < g.k; ++l) {
                    const cx<T> t = mul_separate(g.alpha, g.op_b(l, j));
                    c = add(c, mul_separate(t, g.op_a(i, l)));
                }
                g.c_set(i, j, c);
            }
        }
        return;
    }
    // Dot form: rows in groups of four by scheme P for op(B) = B, the rest
    // (and every row otherwise) by scheme E.
    const int64_t grouped = kb == cop::none ? 4 * (g.m / 4) : 0;
    for (int64_t j = 0; j < g.n; ++j)
        for (int64_t i = 0; i < g.m; ++i) {
            const term_fn<T> term = [&](int64_t l) { return mul_separate(g.op_a(i, l), g.op_b(l, j)); };
            const cx<T> s = i < grouped ? dot_scheme_p<T>(g.k, term) : dot_scheme_e<T>(g.k, term);
            const cx<T> old = is_zero(g.beta) ? cx<T>{T(0), T(0)} : g.c_get(i, j);
            g.c_set(i, j, dot_write(s, g.alpha, g.beta, old));
        }
}

template <class T>
void model_complex_gemm_entry(const cgemm_args<T>& g, const entry_model_parts<T>& parts) {
    const int64_t m = g.m, n = g.n, k = g.k;
    if (m < 1 || n < 1) return;
    if (is_zero(g.alpha)) {
        if (is_one(g.beta)) return;
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = 0; i < m; ++i)
                g.c_set(i, j, is_zero(g.beta) ? cx<T>{T(0), T(0)} : scale_c(g.beta, g.c_get(i, j)));
        return;
    }
    if (m < 4 || k < 8 || n < 8 || parts.buffer_fails) {
        parts.unpacked(g);
        return;
    }
    const int64_t mg = m - m % parts.row_group, n4 = n - n % 4;
    const cx<T> one{T(1), T(0)};
    const kernel_rule first = first_block_rule(g.beta);
    const std::vector<k_block> blocks = k_blocks_remainder_first(k, 64);
    for (int64_t j = 0; j < n4; ++j)
        for (int64_t i = 0; i < mg; ++i) {
            cx<T> c = first == kernel_rule::beta_zero ? cx<T>{T(0), T(0)} : g.c_get(i, j);
            for (std::size_t b = 0; b < blocks.size(); ++b) {
                const cx<T> acc = packed_block_sum(g, i, j, blocks[b].k0, blocks[b].len);
                c = kernel_write(b == 0 ? first : kernel_rule::add_c, acc, c, g.beta);
            }
            g.c_set(i, j, c);
        }
    if (mg < m)
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            cgemm_args<T> s = g.sub(mg, m - mg, 0, n4, blocks[b].k0, blocks[b].len);
            if (b != 0) s.beta = one;
            parts.unpacked(s);
        }
    if (n4 < n) {
        if (g.kb() == cop::conj) {
            parts.unpacked(g.sub(0, m, n4, n - n4, 0, k));
        } else {
            for (int64_t jj = n4; jj < n; ++jj) parts.gemv_column(g, jj);
        }
    }
}

template <class T>
cx<T> update_groups_of_eight(cx<T> c, int64_t k, const term_fn<T>& term) {
    int64_t l = 0;
    for (; l + 8 <= k; l += 8) {
        cx<T> low = c;
        for (int q = 0; q < 4; ++q) low = add(low, term(l + q));
        cx<T> high = add(term(l + 4), term(l + 5));
        high = add(high, term(l + 6));
        high = add(high, term(l + 7));
        c = add(high, low);
    }
    for (; l < k; ++l) c = add(c, term(l));
    return c;
}

template <class T>
void model_zgemm_unpacked_baseline(const cgemm_args<T>& g) {
    if (g.m < 1 || g.n < 1) return;
    const cop ka = g.ka(), kb = g.kb();
    if (ka == cop::none || (ka == cop::trans && kb == cop::conj)) {
        for (int64_t j = 0; j < g.n; ++j)
            for (int64_t i = 0; i < g.m; ++i) {
                cx<T> c{T(0), T(0)};
                if (!is_zero(g.beta)) {
                    c = g.c_get(i, j);
                    if (!is_one(g.beta)) c = mul_separate(g.beta, c);
                }
                const term_fn<T> term = [&](int64_t l) {
                    return mul_separate(g.op_a(i, l), mul_separate(g.alpha, g.op_b(l, j)));
                };
                if (ka == cop::none) {
                    c = update_groups_of_eight<T>(c, g.k, term);
                } else {
                    for (int64_t l = 0; l < g.k; ++l) c = add(c, term(l));
                }
                g.c_set(i, j, c);
            }
        return;
    }
    const int64_t grouped = 4 * (g.m / 4);
    for (int64_t j = 0; j < g.n; ++j)
        for (int64_t i = 0; i < g.m; ++i) {
            const term_fn<T> term = [&](int64_t l) { return mul_separate(g.op_a(i, l), g.op_b(l, j)); };
            cx<T> s;
            if (ka == cop::trans && kb == cop::none)
                s = i < grouped ? dot_chain<T>(g.k, term) : dot_mod4<T>(g.k, term);
            else if (ka == cop::trans)
                s = dot_mod4<T>(g.k, term);
            else
                s = dot_chain<T>(g.k, term);
            const cx<T> old = is_zero(g.beta) ? cx<T>{T(0), T(0)} : g.c_get(i, j);
            g.c_set(i, j, dot_write(s, g.alpha, g.beta, old));
        }
}

template cx<float> dot_scheme_p<float>(int64_t, const term_fn<float>&);
template cx<double> dot_scheme_p<double>(int64_t, const term_fn<double>&);
template cx<float> dot_scheme_e<float>(int64_t, const term_fn<float>&);
template cx<double> dot_scheme_e<double>(int64_t, const term_fn<double>&);
template cx<float> dot_mod4<float>(int64_t, const term_fn<float>&);
template cx<double> dot_mod4<double>(int64_t, const term_fn<double>&);
template cx<float> dot_chain<float>(int64_t, const term_fn<float>&);
template cx<double> dot_chain<double>(int64_t, const term_fn<double>&);
template void model_cgemm_unpacked<float>(const cgemm_args<float>&);
template cx<float> update_groups_of_eight<float>(cx<float>, int64_t, const term_fn<float>&);
template cx<double> update_groups_of_eight<double>(cx<double>, int64_t, const term_fn<double>&);
template void model_zgemm_unpacked_baseline<double>(const cgemm_args<double>&);
template void model_complex_gemm_entry<float>(const cgemm_args<float>&, const entry_model_parts<float>&);
template void model_complex_gemm_entry<double>(const cgemm_args<double>&, const entry_model_parts<double>&);

}  // namespace qvr_test
