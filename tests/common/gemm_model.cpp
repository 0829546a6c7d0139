#include "common/gemm_model.h"

namespace qvr_test {

std::vector<k_block> k_blocks_forward(int64_t k, int64_t kb) {
    std::vector<k_block> v;
    for (int64_t k0 = 0; k0 < k; k0 += kb) v.push_back({k0, k - k0 < kb ? k - k0 : kb});
    return v;
}

std::vector<k_block> k_blocks_remainder_first(int64_t k, int64_t kb) {
    std::vector<k_block> v;
    if (k <= 0) return v;
    int64_t t = k % kb;
    if (t == 0) t = kb;
    v.push_back({k - t, t});
    for (int64_t k0 = 0; k0 < k - t; k0 += kb) v.push_back({k0, kb});
    return v;
}

template <class T>
T gemm_elem<T>::split_sum(term_rule r, T start, int64_t l0, int64_t l1, const lane_split& s) const {
    const int64_t count = l1 - l0;
    if (count < s.min_terms || s.lanes < 1) return chain(r, start, l0, l1);
    const int64_t head = s.head < count ? s.head : count;
    const int64_t unit = s.unit > 0 ? s.unit : s.lanes;
    const int64_t body = (count - head) / unit * unit;
    std::vector<T> lane(static_cast<size_t>(s.lanes), T(0));
    lane[0] = chain(r, start, l0, l0 + head);
    for (int64_t q = 0; q < body; ++q) {
        const int64_t l = l0 + head + q;
        T& acc = lane[static_cast<size_t>(q % s.lanes)];
        acc = add_term(r, acc, l);
    }
    T total;
    if (s.combine == lane_split::in_order) {
        total = lane[0];
        for (size_t q = 1; q < lane.size(); ++q) total = radd(total, lane[q]);
    } else {
        size_t width = lane.size();
        while (width > 1) {
            const size_t half = width / 2;
            for (size_t q = 0; q < half; ++q) lane[q] = radd(lane[q], lane[q + half]);
            width = half;
        }
        total = lane[0];
    }
    const int64_t t0 = l0 + head + body;
    return s.tail_backward ? chain_back(r, total, t0, l1) : chain(r, total, t0, l1);
}

template <class T>
T gemm_elem<T>::grouped_chain(term_rule r, T start, int64_t l0, int64_t l1, int64_t group, int64_t split) const {
    int64_t l = l0;
    for (; l + group <= l1; l += group) {
        const T u = chain(r, start, l, l + split);
        const T v = chain(r, product(r, l + split), l + split + 1, l + group);
        start = radd(u, v);
    }
    return chain(r, start, l, l1);
}

template <class T>
void reference_gemm(const gemm_args<T>& g, std::vector<long double>& ref, std::vector<long double>* bound) {
    ref.assign(static_cast<size_t>(g.m * g.n), 0.0L);
    if (bound) bound->assign(ref.size(), 0.0L);
    for (int64_t j = 0; j < g.n; ++j)
        for (int64_t i = 0; i < g.m; ++i) {
            long double s = 0, sa = 0;
            for (int64_t l = 0; l < g.k; ++l) {
                const long double p = static_cast<long double>(g.op_a(i, l)) * static_cast<long double>(g.op_b(l, j));
                s += p;
                sa += std::fabs(p);
            }
            long double v = static_cast<long double>(g.alpha) * s;
            long double e = std::fabs(static_cast<long double>(g.alpha)) * sa;
            if (g.beta != T(0)) {
                const long double bc = static_cast<long double>(g.beta) * static_cast<long double>(g.c_at(i, j));
                v += bc;
                e += std::fabs(bc);
            }
            ref[static_cast<size_t>(i + j * g.m)] = v;
            if (bound) (*bound)[static_cast<size_t>(i + j * g.m)] = e;
        }
}

template class gemm_elem<float>;
template class gemm_elem<double>;
template void reference_gemm<float>(const gemm_args<float>&, std::vector<long double>&, std::vector<long double>*);
template void reference_gemm<double>(const gemm_args<double>&, std::vector<long double>&, std::vector<long double>*);

}  // namespace qvr_test
