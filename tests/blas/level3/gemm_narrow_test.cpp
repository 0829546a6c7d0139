// The narrow and fixed-shape real GEMM kernels, each path's member called
// directly, against scalar models of their stated order of operations, bit
// for bit:
//   two-column (A, B not transposed, n = 2): c = beta*C or +0, then
//       c = fma(A(i,l), alpha*B(l,j), c) for l = 0..k-1;
//   transposed-A (n = 2..15): lane-split dot products (8 double / 16 single
//       lanes), a fixed reduction tree, fma(alpha, s, beta*C) or fma(alpha, s, +0);
//   fixed 6x6 (AVX2): two associations of the six products, by whether the
//       column lies in the groups of four or among the last n mod 4.
// Operands sit against guard pages or off alignment with odd leading
// dimensions; NaN in the padding of A and B catches reads past the used rows,
// a sentinel in C's padding catches writes outside the block.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "blas/level3/gemm_narrow.h"
#include "common/bits.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "common/members.h"

namespace {

using qvr_test::gemm_args;
using qvr_test::gemm_elem;
using qvr_test::gemm_operands;
using qvr_test::gemm_shape;
using qvr_test::placement;

template <class T> T nan_of() { return std::numeric_limits<T>::quiet_NaN(); }

template <class T> std::vector<T> scalar_values() { return {T(0), T(1), T(-1), T(0.5), nan_of<T>()}; }

const int64_t k_values[] = {1, 2, 3, 4, 5, 7, 8, 63, 64, 65, 140};

placement place_of(int64_t idx) {
    switch (idx % 3) {
        case 0: return {placement::guard_after, 0};
        case 1: return {placement::guard_before, 0};
        default: return {placement::shifted, idx % 7};
    }
}

// ---------------------------------------------------------------------------
// Models.

// Two-column kernel: one chain per element, alpha folded into B.
double model_nn(const gemm_elem<double>& e, double c) {
    double acc = e.beta() == 0.0 ? 0.0 : e.beta() * c;
    for (int64_t l = 0; l < e.k(); ++l) acc = std::fma(e.a(l), e.alpha() * e.b(l), acc);
    return acc;
}

// Transposed-A kernel: lanes, reduction tree, update.
template <class T> T tn_reduce(const T* s);
template <> double tn_reduce<double>(const double* s) {
    return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}
template <> float tn_reduce<float>(const float* s) {
    float t[4];
    for (int q = 0; q < 4; ++q) t[q] = ((s[q] + s[q + 4]) + s[q + 8]) + s[q + 12];
    return (t[0] + t[1]) + (t[2] + t[3]);
}
template <class T> T model_tn(const gemm_elem<T>& e, T c) {
    constexpr int L = sizeof(T) == 8 ? 8 : 16;
    T lanes[L] = {};
    for (int64_t l = 0; l < e.k(); ++l) lanes[l % L] = std::fma(e.a(l), e.b(l), lanes[l % L]);
    const T s = tn_reduce<T>(lanes);
    return std::fma(e.alpha(), s, e.beta() == T(0) ? T(0) : e.beta() * c);
}

// Fixed 6x6 kernel; Beta0 is the kernel's case, not the value of beta.
template <class T, bool Beta0> T model_fixed(const gemm_elem<T>& e, T c) {
    auto p = [&](int l) { return e.a(l) * e.b(l); };
    auto f = [&](int l, T z) { return std::fma(e.a(l), e.b(l), z); };
    const int64_t nm = e.n() & ~int64_t(3);
    T acc;
    if (e.j() < nm) {
        const T even = f(0, f(2, p(4)));
        const T odd = f(1, f(3, p(5)));
        acc = even + odd;
    } else {
        acc = (f(1, p(4)) + f(3, p(5))) + f(0, p(2));
    }
    if (Beta0) return e.alpha() * acc;
    return std::fma(acc, e.alpha(), e.beta() * c);
}

// ---------------------------------------------------------------------------
// Member tables.

using nn_fn = void (*)(const qvr_int*, const qvr_int*, const qvr_int*, const double*, const double*, const qvr_int*,
                       const double*, const qvr_int*, const double*, double*, const qvr_int*);
struct nn_member {
    const char* tag;
    nn_fn fn;
};
const nn_member nn_members[] = {{"avx512", qvr::dgemm_narrow_nn_avx512}, {"avx512m", qvr::dgemm_narrow_nn_avx512m}};

template <class T>
using tn_fn = void (*)(const qvr_int*, const qvr_int*, const qvr_int*, const T*, const T*, const qvr_int*, const T*,
                       const qvr_int*, const T*, T*, const qvr_int*);
template <class T> struct tn_member {
    const char* tag;
    tn_fn<T> fn;
    int64_t max_n;  // widest C its entry sends here
};
template <class T> std::vector<tn_member<T>> tn_members();
template <> std::vector<tn_member<double>> tn_members<double>() {
    return {{"avx512", qvr::dgemm_narrow_tn_avx512, 3}, {"avx512m", qvr::dgemm_narrow_tn_avx512m, 7}};
}
template <> std::vector<tn_member<float>> tn_members<float>() {
    return {{"avx512", qvr::sgemm_narrow_tn_avx512, 15}, {"avx512m", qvr::sgemm_narrow_tn_avx512m, 7}};
}

template <class T>
using gemm_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const qvr_int*, const T*,
                         const T*, const qvr_int*, const T*, const qvr_int*, const T*, T*, const qvr_int*);
template <class T> struct fixed_member {
    const char* tag;
    gemm_fn<T> general, beta0;
};
template <class T> fixed_member<T> fixed_members();
template <> fixed_member<double> fixed_members<double>() {
    return {"avx2", qvr::dgemm_fixed_small_avx2, qvr::dgemm_fixed_small_beta0_avx2};
}
template <> fixed_member<float> fixed_members<float>() {
    return {"avx2", qvr::sgemm_fixed_small_avx2, qvr::sgemm_fixed_small_beta0_avx2};
}

// Calls `run(g)` with the real operands for every alpha and beta (or, with
// `full` false, a general, a zero and a NaN case), then checks C against the
// model (run on the model's copy) and C's padding. C is poisoned with NaN and
// Inf when `poison` (for beta 0: must not leak).
template <class T, class Run, class Rule>
void for_scalars(gemm_operands<T>& ops, bool poison, Run&& run, Rule&& rule, bool full = true) {
    if (poison) ops.poison_c();
    std::vector<std::pair<T, T>> cases;
    if (full) {
        for (T alpha : scalar_values<T>())
            for (T beta : scalar_values<T>()) cases.push_back({alpha, beta});
    } else {
        cases = {{T(0.5), T(-1)}, {T(-1), T(0)}, {T(1), nan_of<T>()}};
    }
    for (const auto& [alpha, beta] : cases) {
        SCOPED_TRACE(::testing::Message() << "alpha=" << alpha << " beta=" << beta);
        ops.reset_c();
        const gemm_args<T> g = ops.args(alpha, beta);
        run(g);
        qvr_test::model_gemm(ops.model_args(alpha, beta), rule);
        ASSERT_TRUE(ops.matches_model());
        ASSERT_TRUE(ops.padding_untouched());
    }
}

// ---------------------------------------------------------------------------
// Two-column kernel.

TEST(GemmNarrowNN, FollowsTheChainOverRowBlocksAndPasses) {
    std::vector<int64_t> ms;
    for (int64_t m = 1; m <= 33; ++m) ms.push_back(m);
    for (int64_t m : {47, 48, 63, 64, 65, 95, 127, 501}) ms.push_back(m);
    qvr_test::for_each_runnable(nn_members, [&](const nn_member& mb) {
        int64_t idx = 0;
        for (int64_t m : ms)
            for (int64_t k : k_values) {
                ++idx;
                gemm_shape s;
                s.m = m, s.n = 2, s.k = k;
                s.pad_a = idx % 3, s.pad_b = (idx / 3) % 2, s.pad_c = 1 + idx % 2;
                s.place_a = place_of(idx), s.place_b = place_of(idx + 1), s.place_c = place_of(idx + 2);
                SCOPED_TRACE(::testing::Message() << mb.tag << " " << qvr_test::gemm_shape_name(s));
                gemm_operands<double> ops(s, static_cast<uint32_t>(idx));
                for_scalars<double>(
                    ops, idx % 2 == 0,
                    [&](const gemm_args<double>& g) {
                        mb.fn(&g.m, &g.n, &g.k, &g.alpha, g.a, &g.lda, g.b, &g.ldb, &g.beta, g.c, &g.ldc);
                    },
                    model_nn);
                if (::testing::Test::HasFatalFailure()) return;
            }
    });
}

// Every chain of the beta-zero body starts at +0: an element whose products
// are all negative zeros (or underflow to them) is stored as +0 only where the
// chain passes through +0; the general body keeps beta*C's sign.
TEST(GemmNarrowNN, SignedZerosFollowTheChainStart) {
    qvr_test::for_each_runnable(nn_members, [&](const nn_member& mb) {
        for (int64_t k : {1, 3, 6}) {
            const int64_t m = 37, lda = m, ldb = k, ldc = m + 1, n = 2;
            std::vector<double> a(lda * k), b(ldb * 2), c(ldc * 2, -0.0), want(c.size());
            for (int64_t l = 0; l < k; ++l)
                for (int64_t i = 0; i < m; ++i) a[i + l * lda] = (i % 3 == 0) ? -0.0 : -1e-200 * (i % 5 + 1);
            for (int64_t l = 0; l < ldb * 2; ++l) b[l] = 1e-200;
            for (double beta : {0.0, -0.0, 1.0}) {
                std::fill(c.begin(), c.end(), -0.0);
                want = c;
                const double alpha = 1.0;
                gemm_args<double> g;
                g.m = m, g.n = n, g.k = k, g.alpha = alpha, g.beta = beta;
                g.a = a.data(), g.lda = lda, g.b = b.data(), g.ldb = ldb, g.c = want.data(), g.ldc = ldc;
                qvr_test::model_gemm(g, model_nn);
                mb.fn(&g.m, &g.n, &g.k, &alpha, a.data(), &g.lda, b.data(), &g.ldb, &beta, c.data(), &g.ldc);
                ASSERT_TRUE(qvr_test::same_values<double>(c.data(), want.data(), c.size()))
                    << mb.tag << " k=" << k << " beta=" << beta;
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Transposed-A kernels.

template <class T> class GemmNarrowTN : public ::testing::Test {};
using tn_types = ::testing::Types<double, float>;
TYPED_TEST_SUITE(GemmNarrowTN, tn_types);

TYPED_TEST(GemmNarrowTN, FollowsTheLanesAndReductionOverBlocksAndGroups) {
    using T = TypeParam;
    const auto members = tn_members<T>();
    qvr_test::for_each_runnable(members, [&](const tn_member<T>& mb) {
        int64_t idx = 0;
        for (int64_t n = 2; n <= mb.max_n; ++n)
            for (int64_t m : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13})
                for (int64_t k : k_values) {
                    ++idx;
                    // The full scalar grid on every fifth shape keeps the run
                    // short; every shape still gets a general, a zero and a
                    // NaN beta.
                    gemm_shape s;
                    s.transa = 'T';
                    s.m = m, s.n = n, s.k = k;
                    s.pad_a = idx % 3, s.pad_b = (idx / 3) % 3, s.pad_c = idx % 2;
                    s.place_a = place_of(idx), s.place_b = place_of(idx + 2), s.place_c = place_of(idx + 1);
                    SCOPED_TRACE(::testing::Message() << mb.tag << " " << qvr_test::gemm_shape_name(s));
                    gemm_operands<T> ops(s, static_cast<uint32_t>(idx));
                    for_scalars<T>(
                        ops, idx % 2 == 1,
                        [&](const gemm_args<T>& g) {
                            mb.fn(&g.m, &g.n, &g.k, &g.alpha, g.a, &g.lda, g.b, &g.ldb, &g.beta, g.c, &g.ldc);
                        },
                        model_tn<T>, idx % 5 == 0);
                    if (::testing::Test::HasFatalFailure()) return;
                }
    });
}

// The last k mod L indices go through a masked update that leaves the other
// lanes as they were: a lane that holds -0 (an underflowed negative product)
// must stay -0, so a sum of negative zeros stays -0 and meets a -0 beta*C.
TYPED_TEST(GemmNarrowTN, MaskedChunkKeepsNegativeZeroLanes) {
    using T = TypeParam;
    const auto members = tn_members<T>();
    const T tiny = std::numeric_limits<T>::denorm_min();
    qvr_test::for_each_runnable(members, [&](const tn_member<T>& mb) {
        for (int64_t k : {1, 5, 9, 17, 21, 40}) {
            const int64_t m = 5, n = 2, lda = k, ldb = k, ldc = m;
            std::vector<T> a(lda * m), b(ldb * n, T(0.25)), c(ldc * n), want(c.size());
            for (auto& x : a) x = -tiny;  // -tiny * 0.25 rounds to -0
            const T alpha = 1, beta = 1;
            std::fill(c.begin(), c.end(), -T(0));
            want = c;
            gemm_args<T> g;
            g.transa = 'T', g.m = m, g.n = n, g.k = k, g.alpha = alpha, g.beta = beta;
            g.a = a.data(), g.lda = lda, g.b = b.data(), g.ldb = ldb, g.c = want.data(), g.ldc = ldc;
            qvr_test::model_gemm(g, model_tn<T>);
            mb.fn(&g.m, &g.n, &g.k, &alpha, a.data(), &g.lda, b.data(), &g.ldb, &beta, c.data(), &g.ldc);
            ASSERT_TRUE(qvr_test::same_values<T>(c.data(), want.data(), c.size())) << mb.tag << " k=" << k;
            // Every lane holds -0 once k reaches the lane count.
            constexpr int64_t lanes = sizeof(T) == 8 ? 8 : 16;
            if (k >= lanes) {
                ASSERT_TRUE(std::signbit(c[0])) << mb.tag << " k=" << k;
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Fixed 6x6 kernels.

template <class T> class GemmFixedSmall : public ::testing::Test {};
TYPED_TEST_SUITE(GemmFixedSmall, tn_types);

TYPED_TEST(GemmFixedSmall, FollowsBothAssociationsForEveryColumnCount) {
    using T = TypeParam;
    QVR_REQUIRE_PATH("avx2");
    const fixed_member<T> mb = fixed_members<T>();
    int64_t idx = 0;
    for (int64_t n = 1; n <= 13; ++n)
        for (int64_t pads : {0, 1, 5, 26}) {
            ++idx;
            gemm_shape s;
            s.m = 6, s.n = n, s.k = 6;
            s.pad_a = pads, s.pad_b = (pads + idx) % 3, s.pad_c = pads == 0 ? 0 : pads + 1;
            s.place_a = place_of(idx), s.place_b = place_of(idx + 1), s.place_c = place_of(idx + 2);
            SCOPED_TRACE(::testing::Message() << qvr_test::gemm_shape_name(s));
            gemm_operands<T> ops(s, static_cast<uint32_t>(idx));
            // Neither kernel reads transa, transb, m or k; the beta-zero one
            // not beta either: feed them values that would be wrong.
            const char bad = 'X';
            const qvr_int bad_size = -7;
            for (bool beta0 : {false, true}) {
                SCOPED_TRACE(beta0 ? "beta0 kernel" : "general kernel");
                for_scalars<T>(
                    ops, beta0 || idx % 2 == 0,
                    [&](const gemm_args<T>& g) {
                        const T* beta_arg = beta0 ? nullptr : &g.beta;
                        (beta0 ? mb.beta0 : mb.general)(&bad, &bad, &bad_size, &g.n, &bad_size, &g.alpha, g.a, &g.lda,
                                                        g.b, &g.ldb, beta_arg, g.c, &g.ldc);
                    },
                    beta0 ? model_fixed<T, true> : model_fixed<T, false>);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
}

}  // namespace
