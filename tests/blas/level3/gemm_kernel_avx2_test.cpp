// The hand-written AVX2 GEMM micro-kernels (double 12 x 4, single 24 x 4)
// against the generic kernels of the same path and against the scalar model
// of their partial sums, bit for bit: every tile height and width with their
// remainders, depths around the unrolled batches and the two K-loop phases of
// the main tile, C blocks with gaps below them, beta-zero twins that never
// read C, and nothing read past the packed panels or written outside the
// block. (Empty blocks and the written-out partial sums are tested with every
// path's kernels in gemm_microkernel_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/kernels/gemm_microkernel.h"
#include "common/bits.h"
#include "common/cpu_paths.h"
#include "common/gemm_micro_model.h"
#include "common/guard_page.h"

namespace {

using qvr_test::micro_layout;
using qvr_test::micro_rule;
using qvr_test::nan_rule;

template <class S>
using kernel_fn = void (*)(const qvr_int*, const qvr_int*, const qvr_int*, const S*, const S*, const S*, S*,
                           qvr_int);

template <class S> struct avx2_pair {
    const char* name;
    kernel_fn<S> general, beta0;          // the hand-written pair
    kernel_fn<S> generic, generic_beta0;  // the generic pair of the same path
    int mr, nr;
    micro_rule rule;
};

const avx2_pair<double> dpair = {"dgemm_kernel_avx2",
                                 qvr::dgemm_kernel_avx2,
                                 qvr::dgemm_kernel_b0_avx2,
                                 qvr::dgemm_kernel_generic_avx2,
                                 qvr::dgemm_kernel_b0_generic_avx2,
                                 12,
                                 4,
                                 micro_rule::avx2_double};
const avx2_pair<float> spair = {"sgemm_kernel_avx2",
                                qvr::sgemm_kernel_avx2,
                                qvr::sgemm_kernel_b0_avx2,
                                qvr::sgemm_kernel_generic_avx2,
                                qvr::sgemm_kernel_b0_generic_avx2,
                                24,
                                4,
                                micro_rule::avx2_single};

const qvr_int depths[] = {0, 1, 2, 3, 4, 5, 7, 8, 63, 64, 65, 140};

// Mixed signs and magnitudes, so that any change of order shows in the last
// bits.
template <class S> std::vector<S> random_values(std::mt19937_64& rng, std::size_t count) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> e(-8, 8);
    std::vector<S> v(count);
    for (auto& x : v) x = static_cast<S>(std::ldexp(u(rng), e(rng)));
    return v;
}

// One product: packed operands with NaN behind them, and a C buffer of
// n + 1 columns of ldc values holding negative zeros, NaNs and infinities.
template <class S> struct product {
    qvr_int m, n, k, ldc;
    std::vector<S> pa, pb, c;

    product(const avx2_pair<S>& p, qvr_int m_, qvr_int n_, qvr_int k_, qvr_int ldc_, std::mt19937_64& rng)
        : m(m_), n(n_), k(k_), ldc(ldc_) {
        const std::vector<S> a = random_values<S>(rng, static_cast<std::size_t>(m * k));
        const std::vector<S> b = random_values<S>(rng, static_cast<std::size_t>(k * n));
        pa = qvr_test::pack_micro_a(a.data(), m, m, k, p.mr);
        pb = qvr_test::pack_micro_b(b.data(), k, k, n, p.nr, micro_layout::plain);
        pa.resize(pa.size() + 64, std::numeric_limits<S>::quiet_NaN());
        pb.resize(pb.size() + 64, std::numeric_limits<S>::quiet_NaN());
        c = random_values<S>(rng, static_cast<std::size_t>(ldc * (n + 1)));
        for (std::size_t i = 0; i < c.size(); i += 7) c[i] = S(-0.0);
        for (std::size_t i = 5; i < c.size(); i += 29) c[i] = std::numeric_limits<S>::quiet_NaN();
        for (std::size_t i = 11; i < c.size(); i += 31) c[i] = -std::numeric_limits<S>::infinity();
    }

    // C before a beta-zero call: NaN and infinity over the whole block.
    std::vector<S> poisoned() const {
        std::vector<S> out = c;
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i)
                out[i + j * ldc] = (i + j) % 3 ? std::numeric_limits<S>::quiet_NaN()
                                               : std::numeric_limits<S>::infinity();
        return out;
    }
};

// Both twins on one product: the same bits as the generic twin (C's NaNs
// included: the sum comes first in the addition in both) and as the model.
template <class S> void check_product(const avx2_pair<S>& p, const product<S>& pr, const std::string& where) {
    for (bool beta0 : {false, true}) {
        std::vector<S> got = beta0 ? pr.poisoned() : pr.c;
        std::vector<S> generic = got, model = got;
        const qvr_int m = pr.m, n = pr.n, k = pr.k;
        (beta0 ? p.beta0 : p.general)(&m, &n, &k, nullptr, pr.pa.data(), pr.pb.data(), got.data(), pr.ldc);
        (beta0 ? p.generic_beta0 : p.generic)(&m, &n, &k, nullptr, pr.pa.data(), pr.pb.data(), generic.data(),
                                              pr.ldc);
        qvr_test::micro_model(p.rule, p.mr, p.nr, micro_layout::plain, beta0, m, n, k, pr.pa.data(), pr.pb.data(),
                              model.data(), pr.ldc);
        const std::string what = std::string(p.name) + (beta0 ? " (beta zero) " : " ") + where;
        ASSERT_TRUE(qvr_test::same_values<S>(got.data(), generic.data(), got.size())) << what << " vs generic";
        ASSERT_TRUE(qvr_test::same_values<S>(got.data(), model.data(), got.size(), nan_rule::any))
            << what << " vs model";
        if (beta0) {
            for (qvr_int j = 0; j < n; ++j)
                for (qvr_int i = 0; i < m; ++i)
                    ASSERT_TRUE(std::isfinite(got[i + j * pr.ldc])) << what << " read C at " << i << "," << j;
        }
    }
}

// Every row count up to two main tiles and one more (every remainder tile
// after none, one and two main tiles) against a block of every column tile;
// every column count up to three 4-column tiles against a block of every row
// tile; each for every depth. ldc leaves three rows below the block.
template <class S> void check_shapes(const avx2_pair<S>& p) {
    std::mt19937_64 rng(0xa2 + p.mr);
    std::vector<std::pair<qvr_int, qvr_int>> shapes;
    const qvr_int all_rows = 2 * p.mr - 1;  // a main tile and every remainder tile
    for (qvr_int m = 0; m <= 2 * p.mr + 1; ++m) shapes.push_back({m, 7});
    for (qvr_int n = 0; n <= 3 * p.nr + 1; ++n) shapes.push_back({all_rows, n});
    for (qvr_int k : depths)
        for (auto [m, n] : shapes) {
            product<S> pr(p, m, n, k, m + 3, rng);
            check_product(p, pr, "m=" + std::to_string(m) + " n=" + std::to_string(n) + " k=" + std::to_string(k));
            if (::testing::Test::HasFatalFailure()) return;
        }
}

TEST(GemmKernelAvx2, DoubleMatchesGenericOverEveryTileShape) {
    QVR_REQUIRE_PATH("avx2");
    check_shapes(dpair);
}

TEST(GemmKernelAvx2, SingleMatchesGenericOverEveryTileShape) {
    QVR_REQUIRE_PATH("avx2");
    check_shapes(spair);
}

// The main tile runs all but its last 34 batches in a first K loop and the
// rest in a second: depths on both sides of the split (33 to 36 batches, with
// every tail) and well past it give the one order of the model. The other
// tiles of the same rows and columns run alongside.
TEST(GemmKernelAvx2, MainTileKLoopPhasesKeepTheOrder) {
    QVR_REQUIRE_PATH("avx2");
    std::mt19937_64 rng(34);
    for (qvr_int k : {132, 135, 136, 137, 139, 140, 141, 143, 144, 145, 300, 385}) {
        const std::string where = "k=" + std::to_string(k);
        check_product(dpair, product<double>(dpair, 12 + 11, 4 + 3, k, 24, rng), where);
        if (HasFatalFailure()) return;
        check_product(spair, product<float>(spair, 24 + 23, 4 + 3, k, 48, rng), where);
        if (HasFatalFailure()) return;
    }
}

// Small integers: every sum is exact whatever the order, so both twins give
// C + A*B and A*B exactly (m = 23 runs the 16-, 4-, 2- and 1-row single tiles
// and the 12-, 8-, 2- and 1-row double tiles).
template <class S> void check_exact(const avx2_pair<S>& p) {
    const qvr_int m = 23, n = 7, k = 5, ldc = 23;
    std::vector<S> a(m * k), b(k * n), c(ldc * n);
    for (qvr_int i = 0; i < m * k; ++i) a[i] = S(int((i * 7) % 11) - 5);
    for (qvr_int i = 0; i < k * n; ++i) b[i] = S(int((i * 5) % 9) - 4);
    for (qvr_int i = 0; i < ldc * n; ++i) c[i] = S(int(i % 13) - 6);
    const std::vector<S> pa = qvr_test::pack_micro_a(a.data(), m, m, k, p.mr);
    const std::vector<S> pb = qvr_test::pack_micro_b(b.data(), k, k, n, p.nr, micro_layout::plain);
    std::vector<S> plus = c, only(c.size(), std::numeric_limits<S>::quiet_NaN());
    p.general(&m, &n, &k, nullptr, pa.data(), pb.data(), plus.data(), ldc);
    p.beta0(&m, &n, &k, nullptr, pa.data(), pb.data(), only.data(), ldc);
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < m; ++i) {
            long exact = 0;
            for (qvr_int s = 0; s < k; ++s) exact += long(a[i + s * m]) * long(b[s + j * k]);
            EXPECT_EQ(only[i + j * ldc], S(exact)) << p.name << " " << i << "," << j;
            EXPECT_EQ(plus[i + j * ldc], S(exact) + c[i + j * ldc]) << p.name << " " << i << "," << j;
        }
}

TEST(GemmKernelAvx2, SmallIntegersGiveTheExactProduct) {
    QVR_REQUIRE_PATH("avx2");
    check_exact(dpair);
    check_exact(spair);
}

// Packed A and B end at an inaccessible page (the kernels load nothing past
// the values they use), and a dense C block (ldc = m) starts right after one
// or ends right before one.
template <class S> void check_guarded(const avx2_pair<S>& p) {
    std::mt19937_64 rng(5);
    for (qvr_int m : {qvr_int(1), qvr_int(p.mr - 1), qvr_int(2 * p.mr - 1)})
        for (qvr_int n : {qvr_int(1), qvr_int(7)})
            for (qvr_int k : {qvr_int(0), qvr_int(3), qvr_int(64), qvr_int(141)}) {
                product<S> pr(p, m, n, k, m, rng);
                const std::size_t pa_bytes = static_cast<std::size_t>(m * k) * sizeof(S);
                const std::size_t pb_bytes = static_cast<std::size_t>(n * k) * sizeof(S);
                qvr_test::guarded_buffer ga(pa_bytes + sizeof(S)), gb(pb_bytes + sizeof(S));
                S* pa = reinterpret_cast<S*>(static_cast<char*>(ga.data()) + ga.size() - pa_bytes);
                S* pb = reinterpret_cast<S*>(static_cast<char*>(gb.data()) + gb.size() - pb_bytes);
                if ((pa_bytes) != 0) std::memcpy(pa, pr.pa.data(), pa_bytes);
                if ((pb_bytes) != 0) std::memcpy(pb, pr.pb.data(), pb_bytes);
                const std::size_t c_bytes = static_cast<std::size_t>(m * n) * sizeof(S);
                for (auto side : {qvr_test::guarded_buffer::guard_after, qvr_test::guarded_buffer::guard_before})
                    for (bool beta0 : {false, true}) {
                        qvr_test::guarded_buffer gc(c_bytes, side);
                        S* c = gc.as<S>();
                        std::vector<S> want(pr.c.begin(), pr.c.begin() + m * n);
                        if ((c_bytes) != 0) std::memcpy(c, want.data(), c_bytes);
                        (beta0 ? p.generic_beta0 : p.generic)(&m, &n, &k, nullptr, pa, pb, want.data(), m);
                        (beta0 ? p.beta0 : p.general)(&m, &n, &k, nullptr, pa, pb, c, m);
                        ASSERT_TRUE(qvr_test::same_values<S>(c, want.data(), static_cast<std::size_t>(m * n)))
                            << p.name << " m=" << m << " n=" << n << " k=" << k << (beta0 ? " beta zero" : "");
                    }
            }
}

TEST(GemmKernelAvx2, StaysInsideTheBlockAndThePanels) {
    QVR_REQUIRE_PATH("avx2");
    check_guarded(dpair);
    check_guarded(spair);
}

}  // namespace
