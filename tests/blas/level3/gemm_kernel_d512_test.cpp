// The double-precision micro-kernel pair of the AVX-512 server path, called
// directly, against the scalar model of tests/common/gemm_micro_model.h (and
// the generic kernel of the path, which must give the same bits):
// - every element one fused chain over k, on both sides of each K-loop part
//   boundary (the C columns are requested while the last 32 unrolled
//   iterations run, from q = 25 for 8-column tiles to q = 32 for one column),
//   for blocks that run every row section and column tile, C at every
//   alignment and with a leading dimension larger than the block;
// - packed A and packed B ending at an inaccessible page, with each kind of
//   row section and column tile last: the kernel loads nothing past the data;
//   the C block against an inaccessible page on either side.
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

using kernel_fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, const double *, const double *,
                           const double *, double *, qvr_int);

kernel_fn member(bool beta0) { return beta0 ? qvr::dgemm_kernel_b0_avx512 : qvr::dgemm_kernel_avx512; }
kernel_fn generic(bool beta0) { return beta0 ? qvr::dgemm_kernel_b0_generic_avx512 : qvr::dgemm_kernel_generic_avx512; }

constexpr int mr = 24, nr = 8;
const double nan = std::numeric_limits<double>::quiet_NaN();

// Values of mixed sign and magnitude, so that any change of order shows in the
// last bits.
std::vector<double> random_values(std::mt19937_64 &rng, std::size_t count) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> e(-8, 8);
    std::vector<double> v(count);
    for (auto &x : v) x = std::ldexp(u(rng), e(rng));
    return v;
}

// Packed operands of an m x k by k x n product.
struct operands {
    std::vector<double> pa, pb;
    operands(qvr_int m, qvr_int n, qvr_int k, std::mt19937_64 &rng) {
        const std::vector<double> a = random_values(rng, static_cast<std::size_t>(m * k));
        const std::vector<double> b = random_values(rng, static_cast<std::size_t>(k * n));
        pa = qvr_test::pack_micro_a(a.data(), m, m, k, mr);
        pb = qvr_test::pack_micro_b(b.data(), k, k, n, nr, micro_layout::plain);
    }
};

// A C buffer of ldc x (n + 1) values with negative zeros, NaNs and infinities
// among them; for the beta-zero member the block itself is all NaN.
std::vector<double> c_values(std::mt19937_64 &rng, qvr_int m, qvr_int n, qvr_int ldc, bool beta0) {
    std::vector<double> c = random_values(rng, static_cast<std::size_t>(ldc * (n + 1)));
    for (std::size_t i = 0; i < c.size(); i += 7) c[i] = -0.0;
    for (std::size_t i = 5; i < c.size(); i += 29) c[i] = nan;
    for (std::size_t i = 11; i < c.size(); i += 31) c[i] = -std::numeric_limits<double>::infinity();
    if (beta0)
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) c[static_cast<std::size_t>(i + j * ldc)] = nan;
    return c;
}

std::string shape(qvr_int m, qvr_int n, qvr_int k, bool beta0) {
    return "m=" + std::to_string(m) + " n=" + std::to_string(n) + " k=" + std::to_string(k) +
           (beta0 ? " beta zero" : " general");
}

// m = 47 runs a full panel and the 16-, 4-, 2- and 1-row sections; m = 39 a
// full panel and the 8-, 4-, 2- and 1-row sections. n = 15 runs the 8-, 4-,
// 2- and 1-column tiles, n = 25 two 8-column tiles and a 1-column tile. The
// depths cover the short ones (remainder steps only) and every q from 24 to
// 35 with each remainder, plus a K block of 384 and one past it.
TEST(DgemmKernelAvx512, OneChainPerElementAcrossTheKLoopParts) {
    QVR_REQUIRE_PATH("avx512");
    std::vector<qvr_int> depths = {0, 1, 2, 3, 4, 5, 7, 8, 63, 64, 65, 384, 387};
    for (qvr_int k = 96; k <= 143; ++k) depths.push_back(k);
    std::mt19937_64 rng(2412);
    const qvr_int shapes[][2] = {{47, 15}, {39, 25}};
    for (auto [m, n] : shapes)
        for (qvr_int k : depths) {
            const operands op(m, n, k, rng);
            const qvr_int ldc = m + 2;  // odd; the rows between m and ldc stay as they were
            for (bool beta0 : {false, true}) {
                // One value ahead of the buffer start, so that C columns start
                // at every alignment as ldc varies.
                std::vector<double> buf = c_values(rng, m, n, ldc, beta0);
                buf.insert(buf.begin(), 1.5);
                std::vector<double> want = buf;
                qvr_test::micro_model(micro_rule::one_chain, mr, nr, micro_layout::plain, beta0, m, n, k,
                                      op.pa.data(), op.pb.data(), want.data() + 1, ldc);
                std::vector<double> from_generic = buf;
                member(beta0)(&m, &n, &k, nullptr, op.pa.data(), op.pb.data(), buf.data() + 1, ldc);
                generic(beta0)(&m, &n, &k, nullptr, op.pa.data(), op.pb.data(), from_generic.data() + 1, ldc);
                ASSERT_TRUE(qvr_test::same_values<double>(buf.data(), want.data(), buf.size(), nan_rule::any))
                    << shape(m, n, k, beta0);
                ASSERT_TRUE(qvr_test::same_values<double>(buf.data(), from_generic.data(), buf.size(), nan_rule::any))
                    << "against the generic kernel, " << shape(m, n, k, beta0);
                if (beta0)
                    for (qvr_int j = 0; j < n; ++j)
                        for (qvr_int i = 0; i < m; ++i)
                            ASSERT_FALSE(std::isnan(buf[static_cast<std::size_t>(1 + i + j * ldc)]))
                                << "C read at " << i << "," << j << " " << shape(m, n, k, beta0);
            }
        }
}

// Packed A and packed B end right before an inaccessible page, with each kind
// of row section (or a full panel) last in A and each kind of column tile last
// in B; the dense C block (ldc = m) ends before one or starts right after one.
TEST(DgemmKernelAvx512, ReadsNothingPastThePanelsAndWritesOnlyTheBlock) {
    QVR_REQUIRE_PATH("avx512");
    std::mt19937_64 rng(77);
    const qvr_int rows[] = {1, 2, 4, 8, 16, 24, 26, 28, 32, 40, 47};
    const qvr_int cols[] = {1, 2, 4, 8, 9, 10, 12, 15};
    const qvr_int depths[] = {0, 1, 3, 4, 5, 8, 131};
    for (qvr_int m : rows)
        for (qvr_int n : cols)
            for (qvr_int k : depths) {
                const operands op(m, n, k, rng);
                const std::size_t a_bytes = op.pa.size() * sizeof(double), b_bytes = op.pb.size() * sizeof(double);
                qvr_test::guarded_buffer ga(a_bytes), gb(b_bytes);
                if (a_bytes) std::memcpy(ga.data(), op.pa.data(), a_bytes);
                if (b_bytes) std::memcpy(gb.data(), op.pb.data(), b_bytes);
                const std::size_t count = static_cast<std::size_t>(m * n);
                for (auto side : {qvr_test::guarded_buffer::guard_after, qvr_test::guarded_buffer::guard_before})
                    for (bool beta0 : {false, true}) {
                        qvr_test::guarded_buffer gc(count * sizeof(double), side);
                        std::vector<double> want = c_values(rng, m, n, m, beta0);
                        want.resize(count);
                        std::memcpy(gc.data(), want.data(), count * sizeof(double));
                        qvr_test::micro_model(micro_rule::one_chain, mr, nr, micro_layout::plain, beta0, m, n, k,
                                              ga.as<double>(), gb.as<double>(), want.data(), m);
                        member(beta0)(&m, &n, &k, nullptr, ga.as<double>(), gb.as<double>(), gc.as<double>(), m);
                        ASSERT_TRUE(qvr_test::same_values<double>(gc.as<double>(), want.data(), count, nan_rule::any))
                            << shape(m, n, k, beta0);
                    }
            }
}

}  // namespace
