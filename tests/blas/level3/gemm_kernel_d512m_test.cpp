// The double-precision micro-kernel pair of the many-core path (register
// block 8 x 28), called directly: bit for bit against the scalar model of one
// fused chain per element (tests/common/gemm_micro_model.h) over every row
// section (8-row panels, then 4, 2, 1 rows) and every column tile (28, then
// 16, 8, 4, 2, 1 columns), with the K loop in each of its splits. Packed A,
// packed B and C sit against inaccessible pages in every case, so a load past
// the end of a panel or a store outside the block faults at once.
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

using qvr_test::guarded_buffer;
using qvr_test::micro_layout;
using qvr_test::micro_rule;
using qvr_test::nan_rule;

using kernel_fn = void (*)(const qvr_int*, const qvr_int*, const qvr_int*, const double*, const double*,
                           const double*, double*, qvr_int);

constexpr double qnan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Values of mixed sign and magnitude, so that a change of order shows in the
// last bits; every 37th value is a signed zero.
std::vector<double> random_values(std::mt19937_64& rng, std::size_t count) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> e(-8, 8);
    std::vector<double> v(count);
    for (std::size_t i = 0; i < count; ++i) v[i] = i % 37 == 5 ? (i & 1 ? -0.0 : 0.0) : std::ldexp(u(rng), e(rng));
    return v;
}

// One product m x n x k through both members: the packed panels end right
// before a guard page (nothing may be read past them); C has n columns of
// ldc values with the last column ending at a guard page, or the first
// starting right after one. C holds negative zeros, NaNs and infinities, in
// the block and in the rows between it and the next column.
struct d512m_case {
    qvr_int m, n, k, ldc;
    bool c_guard_before;

    void run(std::mt19937_64& rng) const {
        const std::vector<double> a = random_values(rng, static_cast<std::size_t>(m * k));
        const std::vector<double> b = random_values(rng, static_cast<std::size_t>(k * n));
        const std::vector<double> pa = qvr_test::pack_micro_a(a.data(), m, m, k, 8);
        const std::vector<double> pb = qvr_test::pack_micro_b(b.data(), k, k, n, 28, micro_layout::plain);
        guarded_buffer ga(pa.size() * sizeof(double) + sizeof(double));
        guarded_buffer gb(pb.size() * sizeof(double) + sizeof(double));
        double* gpa = reinterpret_cast<double*>(static_cast<char*>(ga.data()) + sizeof(double));
        double* gpb = reinterpret_cast<double*>(static_cast<char*>(gb.data()) + sizeof(double));
        if (!pa.empty()) std::memcpy(gpa, pa.data(), pa.size() * sizeof(double));
        if (!pb.empty()) std::memcpy(gpb, pb.data(), pb.size() * sizeof(double));

        const std::size_t c_count = static_cast<std::size_t>(ldc * (n - 1) + m);
        std::vector<double> c0 = random_values(rng, c_count);
        for (std::size_t i = 3; i < c_count; i += 11) c0[i] = -0.0;
        for (std::size_t i = 7; i < c_count; i += 23) c0[i] = qnan;
        for (std::size_t i = 13; i < c_count; i += 29) c0[i] = i & 1 ? inf : -inf;

        const std::string where = "m=" + std::to_string(m) + " n=" + std::to_string(n) + " k=" +
                                  std::to_string(k) + " ldc=" + std::to_string(ldc);
        for (bool beta0 : {false, true}) {
            std::vector<double> before = c0;
            if (beta0)  // the beta-zero member must not read what the block holds
                for (qvr_int j = 0; j < n; ++j)
                    for (qvr_int i = 0; i < m; ++i) before[i + j * ldc] = j & 1 ? qnan : -inf;
            std::vector<double> want = before;
            qvr_test::micro_model(micro_rule::one_chain, 8, 28, micro_layout::plain, beta0, m, n, k, gpa, gpb,
                                  want.data(), ldc);
            guarded_buffer gc(c_count * sizeof(double),
                              c_guard_before ? guarded_buffer::guard_before : guarded_buffer::guard_after);
            double* c = gc.as<double>();
            std::memcpy(c, before.data(), c_count * sizeof(double));
            const kernel_fn f = beta0 ? qvr::dgemm_kernel_b0_avx512m : qvr::dgemm_kernel_avx512m;
            f(&m, &n, &k, nullptr, gpa, gpb, c, ldc);
            // A NaN in C makes the general member's element a NaN of any
            // payload; everything else, the rows outside the block included,
            // to the bit.
            ASSERT_TRUE(qvr_test::same_values<double>(c, want.data(), c_count, nan_rule::any))
                << (beta0 ? "beta zero " : "general ") << where;
        }
    }
};

// Every row count up to two full panels and every remainder after them (m =
// 1 .. 23: no panel, one, two, each followed by every combination of the 4-,
// 2- and 1-row sections), against column counts that take each tile width
// alone, in combination, and after one or two full tiles; each at every
// depth from none to a few unrolled iterations with single steps after them.
TEST(GemmKernelD512m, EveryRowSectionAndColumnTileMatchesModel) {
    QVR_REQUIRE_PATH("avx512m");
    std::mt19937_64 rng(0xd512);
    const qvr_int widths[] = {1, 2, 3, 4, 7, 8, 15, 16, 20, 27, 28, 29, 44, 55, 56, 57, 83};
    const qvr_int depths[] = {0, 1, 2, 3, 4, 5, 7, 8, 63, 64, 65, 140};
    int variant = 0;
    for (qvr_int k : depths)
        for (qvr_int m = 1; m <= 23; ++m)
            for (qvr_int n : widths) {
                ++variant;
                // Dense C (a local buffer of the diagonal-block routines: ldc
                // equal to m) and strided C with an odd gap; C against a guard
                // page on either side.
                const qvr_int ldc = variant % 3 == 0 ? m : m + 1 + 2 * (variant % 4);
                d512m_case{m, n, k, ldc, variant % 2 == 0}.run(rng);
                if (HasFatalFailure()) return;
            }
}

// The K loop in each of its splits: floor(k/8) unrolled iterations from one
// to beyond ten (where all three parts run, the middle one as long as the
// tile's width gives it), with and without single steps after them, for every
// tile width and every section height.
TEST(GemmKernelD512m, EverySplitOfTheKLoopMatchesModel) {
    QVR_REQUIRE_PATH("avx512m");
    std::mt19937_64 rng(0x8e7);
    // 23 = 8 + 8 + 4 + 2 + 1 rows, 115 = 28 + 28 + 28 + 16 + 8 + 4 + 2 + 1 columns.
    const qvr_int m = 23, n = 115;
    for (qvr_int kb : {1, 3, 4, 5, 7, 9, 10, 11, 12, 17, 42})
        for (qvr_int rest : {0, 1, 7}) {
            const qvr_int k = 8 * kb + rest;
            d512m_case{m, n, k, m + 3, (kb + rest) % 2 == 0}.run(rng);
            if (HasFatalFailure()) return;
        }
}

// No depth: the general member adds +0.0 to every element (a negative zero
// becomes +0.0, everything else keeps its bits), the beta-zero member writes
// +0.0 over NaN and infinity; the rows between the block and the next column
// keep theirs.
TEST(GemmKernelD512m, ZeroDepthAddsPositiveZero) {
    QVR_REQUIRE_PATH("avx512m");
    const qvr_int m = 13, n = 30, k = 0, ldc = 16;
    const double specials[] = {-0.0, 0.0, qnan, inf, -inf, 1.5, -2.25, 5e-324};
    std::vector<double> c(static_cast<std::size_t>(ldc * n));
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = specials[i % 8];
    const double none = 0.0;  // packed panels of no depth
    for (bool beta0 : {false, true}) {
        std::vector<double> got = c;
        (beta0 ? qvr::dgemm_kernel_b0_avx512m : qvr::dgemm_kernel_avx512m)(&m, &n, &k, nullptr, &none, &none,
                                                                          got.data(), ldc);
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < ldc; ++i) {
                const double old = c[i + j * ldc];
                const double want = i >= m ? old : beta0 ? 0.0 : old == 0.0 ? 0.0 : old;
                ASSERT_TRUE(qvr_test::same_bits(got[i + j * ldc], want, nan_rule::any))
                    << (beta0 ? "beta zero " : "general ") << i << "," << j << ": got "
                    << qvr_test::bits_text(got[i + j * ldc]) << ", want " << qvr_test::bits_text(want);
            }
    }
}

}  // namespace
