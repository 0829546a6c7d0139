// The small-matrix fronts of the avx path (dgemm_smallmat_avx,
// sgemm_smallmat_avx) and the kernels they choose, called directly where the
// processor runs the avx path.
//   - Each kernel against a scalar model of its order, bit for bit: NN and NT
//     one sum per element in increasing k, but even-k and odd-k sums in the
//     last two and one columns; TN v lanes by k mod v with a masked last step,
//     folded pairwise; TT and the plain numbered kernels one sum in increasing
//     k. Then beta * C + alpha * s, or alpha * s without reading C.
//   - Shapes around the row blocks (16, 8, masked 1..7), the column groups
//     (4, 2, 1) and the K steps; arrays against guard pages, odd leading
//     dimensions, NaN in the padding of A and B (a masked tail that read past
//     the matrix would show it) and a sentinel in that of C.
//   - The fronts: for each beta kind, transposition and NN size the front gives
//     the bits of the kernel the choice table names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "blas/level3/older_kernels.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "common/members.h"

namespace {

using namespace qvr_test;

template <class T>
using gemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *, const T *,
                         const T *, const qvr_int *, const T *, const qvr_int *, const T *, T *, const qvr_int *);

template <class T> void call(gemm_fn<T> fn, const gemm_args<T> &g) {
    const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb, ldc = g.ldc;
    fn(&g.transa, &g.transb, &m, &n, &k, &g.alpha, g.a, &lda, g.b, &ldb, &g.beta, g.c, &ldc);
}

enum class order { sequential, column_update, dot_lanes };

template <class T> T fold_pairs(std::vector<T> v) {
    // Adjacent lanes first, then the pairs by halves: (l0 + l1) + (l2 + l3),
    // or ((l0 + l1) + (l4 + l5)) + ((l2 + l3) + (l6 + l7)).
    std::vector<T> p(v.size() / 2);
    for (size_t i = 0; i < p.size(); ++i) p[i] = v[2 * i] + v[2 * i + 1];
    while (p.size() > 1) {
        const size_t h = p.size() / 2;
        for (size_t i = 0; i < h; ++i) p[i] = p[i] + p[i + h];
        p.resize(h);
    }
    return p[0];
}

template <class T> void model(order o, bool beta0, const gemm_args<T> &g) {
    const int64_t tail_from = g.n / 4 * 4;  // the column tails of the NN/NT kernels
    const int v = sizeof(T) == 4 ? 8 : 4;
    for (int64_t j = 0; j < g.n; ++j)
        for (int64_t i = 0; i < g.m; ++i) {
            T s = T(0);
            if (o == order::dot_lanes) {
                std::vector<T> lanes(v, T(0));
                const int64_t kv = g.k / v * v;
                for (int64_t l = 0; l < kv; ++l) lanes[l % v] = lanes[l % v] + g.op_a(i, l) * g.op_b(l, j);
                if (g.k > kv)
                    for (int64_t r = 0; r < v; ++r)
                        lanes[r] = lanes[r] + (kv + r < g.k ? g.op_a(i, kv + r) * g.op_b(kv + r, j) : T(0) * T(0));
                s = fold_pairs(lanes);
            } else if (o == order::column_update && j >= tail_from) {
                T e = T(0), od = T(0);
                int64_t l = 0;
                for (; l + 2 <= g.k; l += 2) {
                    e = e + g.op_a(i, l) * g.op_b(l, j);
                    od = od + g.op_a(i, l + 1) * g.op_b(l + 1, j);
                }
                s = g.k >= 2 ? e + od : e;
                if (l < g.k) s = s + g.op_a(i, l) * g.op_b(l, j);
            } else {
                for (int64_t l = 0; l < g.k; ++l) s = s + g.op_a(i, l) * g.op_b(l, j);
            }
            T &c = g.c_at(i, j);
            c = beta0 ? g.alpha * s : g.beta * c + g.alpha * s;
        }
}

template <class T> struct kernel {
    const char *name;
    gemm_fn<T> fn;
    const char *forms;  // the transpositions it serves
    order ord;
    bool beta0;
};

const kernel<float> skernels[] = {
    {"sgemm_small_nn_avx", qvr::sgemm_small_nn_avx, "NN", order::column_update, false},
    {"sgemm_small_nt_avx", qvr::sgemm_small_nt_avx, "NT", order::column_update, false},
    {"sgemm_small_nn_beta0_avx", qvr::sgemm_small_nn_beta0_avx, "NN", order::column_update, true},
    {"sgemm_small_nt_beta0_avx", qvr::sgemm_small_nt_beta0_avx, "NT", order::column_update, true},
    {"sgemm_small_tn_avx", qvr::sgemm_small_tn_avx, "TN", order::dot_lanes, false},
    {"sgemm_small_tn_beta0_avx", qvr::sgemm_small_tn_beta0_avx, "TN", order::dot_lanes, true},
    {"sgemm_small_tt_avx", qvr::sgemm_small_tt_avx, "TT", order::sequential, false},
    {"sgemm_small_01_avx", qvr::sgemm_small_01_avx, "NN", order::sequential, false},
    {"sgemm_small_03_avx", qvr::sgemm_small_03_avx, "NN", order::sequential, true},
    {"sgemm_small_02_avx", qvr::sgemm_small_02_avx, "TT", order::sequential, true},
};
const kernel<double> dkernels[] = {
    {"dgemm_small_tn_avx", qvr::dgemm_small_tn_avx, "TN", order::dot_lanes, false},
    {"dgemm_small_tn_beta0_avx", qvr::dgemm_small_tn_beta0_avx, "TN", order::dot_lanes, true},
    {"dgemm_small_01_avx", qvr::dgemm_small_01_avx, "NN", order::sequential, false},
    {"dgemm_small_02_avx", qvr::dgemm_small_02_avx, "NT", order::sequential, false},
    {"dgemm_small_03_avx", qvr::dgemm_small_03_avx, "TT", order::sequential, false},
    {"dgemm_small_04_avx", qvr::dgemm_small_04_avx, "NN", order::sequential, false},
    {"dgemm_small_05_avx", qvr::dgemm_small_05_avx, "NN", order::sequential, true},
    {"dgemm_small_06_avx", qvr::dgemm_small_06_avx, "TT", order::sequential, true},
    {"dgemm_small_07_avx", qvr::dgemm_small_07_avx, "NN", order::sequential, true},
    {"dgemm_small_08_avx", qvr::dgemm_small_08_avx, "NN", order::sequential, true},
    {"dgemm_small_09_avx", qvr::dgemm_small_09_avx, "NN", order::sequential, true},
    {"dgemm_small_10_avx", qvr::dgemm_small_10_avx, "NT", order::sequential, true},
};
template <class T> const auto &kernels();
template <> const auto &kernels<float>() { return skernels; }
template <> const auto &kernels<double>() { return dkernels; }

placement place_of(int v) {
    switch (v % 4) {
        case 0: return {placement::guard_after, 0};
        case 1: return {placement::guard_before, 0};
        case 2: return {placement::shifted, 1};
        default: return {placement::shifted, 3};
    }
}

template <class T> class OlderSmallFront : public ::testing::Test {};
using precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(OlderSmallFront, precisions);

// Each kernel against its model over shapes, scalars and poisoned C (the
// beta-zero kernels must not read it).
TYPED_TEST(OlderSmallFront, KernelsMatchTheirOrder) {
    QVR_REQUIRE_PATH("avx");
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    int v = 0;
    for (const kernel<T> &kn : kernels<T>())
        for (int64_t m : {1, 3, 7, 8, 9, 15, 16, 17, 24, 31})
            for (int64_t n : {1, 2, 3, 4, 5, 6, 7, 9, 17})
                for (int64_t k : {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 13}) {
                    ++v;
                    gemm_shape s;
                    s.transa = kn.forms[0] == 'N' ? (v % 2 ? 'N' : 'n') : "TtCc"[v % 4];
                    s.transb = kn.forms[1] == 'N' ? (v % 3 ? 'N' : 'n') : "TtCx"[v % 4];
                    s.m = m;
                    s.n = n;
                    s.k = k;
                    s.pad_a = v % 2;
                    s.pad_b = (v / 2) % 3;
                    s.pad_c = 1;
                    s.place_a = place_of(v);
                    s.place_b = place_of(v + 1);
                    s.place_c = place_of(v + 2);
                    gemm_operands<T> op(s, static_cast<uint32_t>(v));
                    if (v % 5 == 0) op.poison_c();
                    const T alphas[] = {T(1.5), T(-1), T(0), nan};
                    const T betas[] = {T(0.5), T(1), T(-1), nan};
                    const T alpha = alphas[v % 4];
                    const T beta = kn.beta0 ? T(0) : betas[(v / 4) % 4];
                    model(kn.ord, kn.beta0, op.model_args(alpha, beta));
                    call(kn.fn, op.args(alpha, beta));
                    ASSERT_TRUE(op.matches_model()) << kn.name << " " << gemm_shape_name(s);
                    ASSERT_TRUE(op.padding_untouched()) << kn.name << " " << gemm_shape_name(s);
                }
}

// The fronts give the bits of the kernel the table names.
template <class T> gemm_fn<T> expected_kernel(char ta, char tb, int64_t m, int64_t k, bool beta0);
template <> gemm_fn<double> expected_kernel<double>(char ta, char tb, int64_t m, int64_t k, bool beta0) {
    const bool an = (ta & ~0x20) == 'N', bn = (tb & ~0x20) == 'N';
    if (an && bn) {
        if (beta0) {
            if (m == 12 && k == 12) return qvr::dgemm_small_09_avx;
            if (m == 9 && k == 9) return qvr::dgemm_small_08_avx;
            if (m == 6 && k == 6) return qvr::dgemm_small_07_avx;
            return qvr::dgemm_small_05_avx;
        }
        return m == 6 && k == 6 ? qvr::dgemm_small_04_avx : qvr::dgemm_small_01_avx;
    }
    if (an) return beta0 ? qvr::dgemm_small_10_avx : qvr::dgemm_small_02_avx;
    if (bn) return beta0 ? qvr::dgemm_small_tn_beta0_avx : qvr::dgemm_small_tn_avx;
    return beta0 ? qvr::dgemm_small_06_avx : qvr::dgemm_small_03_avx;
}
template <> gemm_fn<float> expected_kernel<float>(char ta, char tb, int64_t m, int64_t k, bool beta0) {
    const bool an = (ta & ~0x20) == 'N', bn = (tb & ~0x20) == 'N';
    if (an && bn) {
        if (m == 6 && k == 6) return beta0 ? qvr::sgemm_small_03_avx : qvr::sgemm_small_01_avx;
        return beta0 ? qvr::sgemm_small_nn_beta0_avx : qvr::sgemm_small_nn_avx;
    }
    if (an) return beta0 ? qvr::sgemm_small_nt_beta0_avx : qvr::sgemm_small_nt_avx;
    if (bn) return beta0 ? qvr::sgemm_small_tn_beta0_avx : qvr::sgemm_small_tn_avx;
    return beta0 ? qvr::sgemm_small_02_avx : qvr::sgemm_small_tt_avx;
}

TYPED_TEST(OlderSmallFront, FrontsChooseByTable) {
    QVR_REQUIRE_PATH("avx");
    using T = TypeParam;
    const gemm_fn<T> front = std::is_same_v<T, double> ? reinterpret_cast<gemm_fn<T>>(qvr::dgemm_smallmat_avx)
                                                       : reinterpret_cast<gemm_fn<T>>(qvr::sgemm_smallmat_avx);
    const T nan = std::numeric_limits<T>::quiet_NaN();
    for (const char *forms : {"NN", "nn", "NT", "Nc", "TN", "tN", "TT", "CC"})
        for (auto [m, k] : {std::pair<int64_t, int64_t>{6, 6}, {9, 9}, {12, 12}, {6, 5}, {12, 9}, {13, 7}})
            for (T beta : {T(0), -T(0), T(0.5), nan}) {
                gemm_shape s;
                s.transa = forms[0];
                s.transb = forms[1];
                s.m = m;
                s.n = 7;
                s.k = k;
                s.pad_a = 1;
                s.pad_c = 1;
                gemm_operands<T> op(s, static_cast<uint32_t>(m + k));
                op.poison_c();
                const bool beta0 = beta == T(0);
                const gemm_args<T> want = op.model_args(T(-0.75), beta);
                call(expected_kernel<T>(forms[0], forms[1], m, k, beta0), want);
                call(front, op.args(T(-0.75), beta));
                ASSERT_TRUE(op.matches_model()) << forms << " m=" << m << " k=" << k << " beta=" << beta;
            }
}

}  // namespace
