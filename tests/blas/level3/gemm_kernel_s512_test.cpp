// The single-precision micro-kernel pair of the AVX-512 server path, beyond
// the shape sweep that every micro-kernel gets (gemm_microkernel_test.cpp):
// depths on both sides of each boundary of the unrolled loop's three parts
// for every tile width, every row section after full 48-row panels, special
// values, operands off their natural alignment with an odd leading
// dimension, and packed panels and C blocks against inaccessible pages (the
// kernel loads nothing past a panel, and nothing at all when k = 0).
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

using kernel_fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, const float *, const float *,
                           const float *, float *, qvr_int);

const kernel_fn general = qvr::sgemm_kernel_avx512;
const kernel_fn beta0 = qvr::sgemm_kernel_b0_avx512;
constexpr int mr = 48, nr = 8;

const float nan_f = std::numeric_limits<float>::quiet_NaN();
const float inf_f = std::numeric_limits<float>::infinity();

std::vector<float> random_values(std::mt19937_64 &rng, std::size_t count) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> e(-6, 6);
    std::vector<float> v(count);
    for (auto &x : v) x = static_cast<float>(std::ldexp(u(rng), e(rng)));
    return v;
}

// One product: A (m x k) and B (k x n) packed, C (ldc x n) with negative
// zeros, NaNs and infinities among its values.
struct product {
    qvr_int m, n, k, ldc;
    std::vector<float> pa, pb, c;
    product(qvr_int m_, qvr_int n_, qvr_int k_, qvr_int ldc_, std::mt19937_64 &rng) : m(m_), n(n_), k(k_), ldc(ldc_) {
        const std::vector<float> a = random_values(rng, static_cast<std::size_t>(m * k));
        const std::vector<float> b = random_values(rng, static_cast<std::size_t>(k * n));
        pa = qvr_test::pack_micro_a(a.data(), m, m, k, mr);
        pb = qvr_test::pack_micro_b(b.data(), k, k, n, nr, micro_layout::plain);
        c = random_values(rng, static_cast<std::size_t>(ldc * n));
        for (std::size_t i = 0; i < c.size(); i += 7) c[i] = -0.0f;
        for (std::size_t i = 5; i < c.size(); i += 29) c[i] = nan_f;
        for (std::size_t i = 11; i < c.size(); i += 31) c[i] = -inf_f;
    }
};

// Runs one member on copies of the product's operands placed `shift` floats
// past a 64-byte boundary and checks C, inside and outside the block, against
// the model and against the generic kernel of the path on the same operands;
// the beta-zero member gets NaN over the whole block first.
void check(const product &p, bool b0, int shift, const std::string &where) {
    std::vector<float> pa(p.pa.size() + 32), pb(p.pb.size() + 32), c(p.c.size() + 32);
    const auto place = [shift](std::vector<float> &v) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(v.data());
        return v.data() + ((64 - at % 64) % 64) / sizeof(float) + shift;
    };
    float *a0 = place(pa), *b0p = place(pb), *c0 = place(c);
    if ((p.pa.size() * sizeof(float)) != 0) std::memcpy(a0, p.pa.data(), p.pa.size() * sizeof(float));
    if ((p.pb.size() * sizeof(float)) != 0) std::memcpy(b0p, p.pb.data(), p.pb.size() * sizeof(float));
    if ((p.c.size() * sizeof(float)) != 0) std::memcpy(c0, p.c.data(), p.c.size() * sizeof(float));
    if (b0)
        for (qvr_int j = 0; j < p.n; ++j)
            for (qvr_int i = 0; i < p.m; ++i) c0[i + j * p.ldc] = nan_f;
    std::vector<float> want(c0, c0 + p.c.size());
    qvr_test::micro_model(micro_rule::one_chain, mr, nr, micro_layout::plain, b0, p.m, p.n, p.k, p.pa.data(),
                          p.pb.data(), want.data(), p.ldc);
    std::vector<float> generic(c0, c0 + p.c.size());
    (b0 ? qvr::sgemm_kernel_b0_generic_avx512 : qvr::sgemm_kernel_generic_avx512)(&p.m, &p.n, &p.k, nullptr, a0, b0p,
                                                                                  generic.data(), p.ldc);
    (b0 ? beta0 : general)(&p.m, &p.n, &p.k, nullptr, a0, b0p, c0, p.ldc);
    ASSERT_TRUE(qvr_test::same_values<float>(c0, want.data(), want.size(), nan_rule::any))
        << (b0 ? "beta zero " : "general ") << where;
    ASSERT_TRUE(qvr_test::same_values<float>(c0, generic.data(), generic.size(), nan_rule::any))
        << (b0 ? "beta zero, against the generic kernel " : "general, against the generic kernel ") << where;
}

// The unrolled loop (four steps per iteration, q = floor(k/4)) runs in three
// parts whose lengths depend on q and the tile width w: q <= 32 - w (third
// part only), 32 - w < q < 32 (second part cut short), q = 32, q > 32 (first
// part too). Depths at each boundary for w = 8, 4, 2, 1, with the k mod 4
// single steps after them, and the K block of the strategy layer (384) with a
// remainder. Row counts: one 48-row panel and then the 32-, 8-, 4-, 2- and
// 1-row sections (95), then the 16-row section (64), and the sections alone
// (31); 15 columns: one tile of each width.
TEST(SgemmKernelAvx512, MatchesModelAcrossLoopParts) {
    QVR_REQUIRE_PATH("avx512");
    const qvr_int depths[] = {96, 99, 100, 103, 111, 112, 115, 116, 119, 120, 123, 124, 127, 128,
                              129, 131, 132, 135, 136, 384, 387};
    const qvr_int rows[] = {95, 64, 31};
    std::mt19937_64 rng(512);
    for (qvr_int k : depths)
        for (qvr_int m : rows) {
            product p(m, 15, k, m + 5, rng);
            const std::string where = "m=" + std::to_string(m) + " k=" + std::to_string(k);
            for (bool b0 : {false, true}) {
                check(p, b0, 0, where);
                if (HasFatalFailure()) return;
            }
        }
}

// Unaligned packed panels and C (one to fifteen floats past a 64-byte
// boundary) with odd leading dimensions, several 48-row panels and every row
// section after them, every column remainder.
TEST(SgemmKernelAvx512, UnalignedOperandsAndOddLeadingDimension) {
    QVR_REQUIRE_PATH("avx512");
    struct shape {
        qvr_int m, n, k, ldc;
        int shift;
    };
    const shape shapes[] = {
        {191, 23, 37, 193, 1}, {144, 16, 64, 147, 3}, {143, 9, 65, 151, 7},
        {97, 31, 9, 101, 15},  {47, 7, 140, 49, 5},   {1, 1, 131, 3, 1},
    };
    std::mt19937_64 rng(7);
    for (const shape &s : shapes) {
        product p(s.m, s.n, s.k, s.ldc, rng);
        const std::string where = "m=" + std::to_string(s.m) + " n=" + std::to_string(s.n) + " k=" +
                                  std::to_string(s.k) + " ldc=" + std::to_string(s.ldc);
        for (bool b0 : {false, true}) {
            check(p, b0, s.shift, where);
            if (HasFatalFailure()) return;
        }
    }
}

// Every chain starts from +0.0: with B all negative zeros the sums are +0.0
// (a chain that started from the first product would keep -0.0), so the
// beta-zero member stores +0.0 and the general one C + 0 (a negative zero in
// C turns positive). Infinities and NaNs in A reach exactly their rows.
TEST(SgemmKernelAvx512, SignedZerosAndSpecialValues) {
    QVR_REQUIRE_PATH("avx512");
    std::mt19937_64 rng(3);
    for (qvr_int k : {qvr_int(1), qvr_int(6), qvr_int(133)}) {
        product p(97, 13, k, 97, rng);
        // Columns 0..7 of B (the first panel) negative zeros.
        for (qvr_int q = 0; q < k; ++q)
            for (int j = 0; j < nr; ++j) p.pb[static_cast<std::size_t>(q * nr + j)] = -0.0f;
        // Row 5 of the first panel: an infinity at k step 0; row 50 (second
        // panel, row 2): a NaN at the last step; row 96 (the 1-row section):
        // an infinity.
        p.pa[5] = inf_f;
        p.pa[static_cast<std::size_t>(mr * k + (k - 1) * mr + 2)] = nan_f;
        p.pa[static_cast<std::size_t>(96 * k)] = -inf_f;
        for (bool b0 : {false, true}) {
            check(p, b0, 0, "k=" + std::to_string(k));
            if (HasFatalFailure()) return;
        }
        std::vector<float> c(p.c.size(), -0.0f);
        beta0(&p.m, &p.n, &p.k, nullptr, p.pa.data(), p.pb.data(), c.data(), p.ldc);
        for (qvr_int j = 0; j < nr; ++j)
            for (qvr_int i = 0; i < p.m; ++i) {
                if (i == 5 || i == 50 || i == 96) continue;
                ASSERT_TRUE(qvr_test::same_bits(c[i + j * p.ldc], 0.0f)) << i << "," << j << " k=" << k;
            }
    }
}

// Packed A and B end right before an inaccessible page, or start right after
// one, for depths with and without single steps after the unrolled loop; with
// k = 0 the panels are empty and the kernel is given pointers into
// inaccessible pages. C is dense (ldc = m) against a guard page on either
// side. Any load past a panel or store past the block faults.
TEST(SgemmKernelAvx512, StaysInsideThePanelsAndTheBlock) {
    QVR_REQUIRE_PATH("avx512");
    using qvr_test::guarded_buffer;
    std::mt19937_64 rng(11);
    for (qvr_int k : {qvr_int(0), qvr_int(1), qvr_int(4), qvr_int(7), qvr_int(132)})
        for (auto [m, n] : {std::pair<qvr_int, qvr_int>{95, 15}, {48, 8}, {63, 1}, {1, 9}}) {
            product p(m, n, k, m, rng);
            const std::size_t a_bytes = p.pa.size() * sizeof(float), b_bytes = p.pb.size() * sizeof(float);
            const std::size_t c_bytes = p.c.size() * sizeof(float);
            for (auto side : {guarded_buffer::guard_after, guarded_buffer::guard_before})
                for (bool b0 : {false, true}) {
                    guarded_buffer ga(a_bytes, side), gb(b_bytes, side), gc(c_bytes, side);
                    if ((a_bytes) != 0) std::memcpy(ga.data(), p.pa.data(), a_bytes);
                    if ((b_bytes) != 0) std::memcpy(gb.data(), p.pb.data(), b_bytes);
                    if ((c_bytes) != 0) std::memcpy(gc.data(), p.c.data(), c_bytes);
                    std::vector<float> want = p.c;
                    qvr_test::micro_model(micro_rule::one_chain, mr, nr, micro_layout::plain, b0, m, n, k,
                                          p.pa.data(), p.pb.data(), want.data(), m);
                    (b0 ? beta0 : general)(&m, &n, &k, nullptr, ga.as<float>(), gb.as<float>(), gc.as<float>(), m);
                    ASSERT_TRUE(qvr_test::same_values<float>(gc.as<float>(), want.data(), want.size(), nan_rule::any))
                        << "m=" << m << " n=" << n << " k=" << k << (b0 ? " beta zero" : "");
                }
        }
}

}  // namespace
