// The register-blocked real GEMM micro-kernels of the avx512, avx512m and avx2
// paths, each called directly: bit for bit against the scalar model of its
// path's order (tests/common/gemm_micro_model.h) over every tile height and
// width and their remainders, beta-zero members that never read C, nothing
// written outside the block, and the four-step pair equal to the plain one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/kernels/gemm_microkernel.h"
#include "common/bits.h"
#include "common/cpu_paths.h"
#include "common/gemm_micro_model.h"
#include "common/guard_page.h"
#include "common/members.h"

namespace {

// Says, before the tests run, which paths' kernels run natively here, which
// under emulation and which not at all.
class path_report : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* tag : {"avx512", "avx512m", "avx2"})
            std::printf("micro-kernels of %s: %s\n", tag,
                        !qvr_test::path_supported(tag)  ? "not run (processor lacks the path)"
                        : qvr_test::path_emulated(tag) ? "run under emulation"
                                                       : "run natively");
    }
};
[[maybe_unused]] ::testing::Environment* const path_report_env = ::testing::AddGlobalTestEnvironment(new path_report);

using qvr_test::micro_layout;
using qvr_test::micro_rule;
using qvr_test::nan_rule;

template <class S>
using kernel_fn = void (*)(const qvr_int*, const qvr_int*, const qvr_int*, const S*, const S*, const S*, S*,
                           qvr_int);

template <class S> struct micro_member {
    const char* name;
    const char* tag;
    kernel_fn<S> general;
    kernel_fn<S> beta0;
    int mr, nr;
    micro_rule rule;
    micro_layout layout;
    // Readable bytes the kernel may load past the end of packed A and packed B
    // (values never used): none, except the A look-ahead of the plain
    // many-core single kernel (up to four 16-float k steps).
    std::size_t a_slack, b_slack;
};

const micro_member<double> dmembers[] = {
    {"dgemm_kernel_avx512", "avx512", qvr::dgemm_kernel_avx512, qvr::dgemm_kernel_b0_avx512, 24, 8,
     micro_rule::one_chain, micro_layout::plain, 0, 0},
    {"dgemm_kernel_avx512m", "avx512m", qvr::dgemm_kernel_avx512m, qvr::dgemm_kernel_b0_avx512m, 8, 28,
     micro_rule::one_chain, micro_layout::plain, 0, 0},
    {"dgemm_kernel_avx2", "avx2", qvr::dgemm_kernel_avx2, qvr::dgemm_kernel_b0_avx2, 12, 4,
     micro_rule::avx2_double, micro_layout::plain, 0, 0},
};

const micro_member<float> smembers[] = {
    {"sgemm_kernel_avx512", "avx512", qvr::sgemm_kernel_avx512, qvr::sgemm_kernel_b0_avx512, 48, 8,
     micro_rule::one_chain, micro_layout::plain, 0, 0},
    {"sgemm_kernel_avx512m", "avx512m", qvr::sgemm_kernel_avx512m, qvr::sgemm_kernel_b0_avx512m, 16, 28,
     micro_rule::one_chain, micro_layout::plain, 256, 0},
    {"sgemm_kernel_4fmaps_avx512m", "avx512m", qvr::sgemm_kernel_4fmaps_avx512m,
     qvr::sgemm_kernel_b0_4fmaps_avx512m, 16, 28, micro_rule::one_chain, micro_layout::grouped4, 0, 0},
    {"sgemm_kernel_avx2", "avx2", qvr::sgemm_kernel_avx2, qvr::sgemm_kernel_b0_avx2, 24, 4,
     micro_rule::avx2_single, micro_layout::plain, 0, 0},
};

const qvr_int depths[] = {0, 1, 2, 3, 4, 5, 7, 8, 63, 64, 65, 140};

// Values of mixed sign and magnitude, so that every change of order shows in
// the last bits.
template <class S> std::vector<S> random_values(std::mt19937_64& rng, std::size_t count) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> e(-6, 6);
    std::vector<S> v(count);
    for (auto& x : v) x = static_cast<S>(std::ldexp(u(rng), e(rng)));
    return v;
}

// A product of the given shape: operands, their packed forms with NaN behind
// them, and a C buffer of n columns of ldc values plus one more column, with
// negative zeros, NaNs and infinities among its values.
template <class S> struct micro_case {
    qvr_int m, n, k, ldc;
    std::vector<S> a, b, pa, pb, c;

    micro_case(const micro_member<S>& mm, qvr_int m_, qvr_int n_, qvr_int k_, qvr_int ldc_, std::mt19937_64& rng)
        : m(m_), n(n_), k(k_), ldc(ldc_) {
        a = random_values<S>(rng, static_cast<std::size_t>((m + 1) * k));
        b = random_values<S>(rng, static_cast<std::size_t>(k * n));
        pa = qvr_test::pack_micro_a(a.data(), m + 1, m, k, mm.mr);
        pb = qvr_test::pack_micro_b(b.data(), k, k, n, mm.nr, mm.layout);
        const S nan = std::numeric_limits<S>::quiet_NaN();
        pa.resize(pa.size() + 64, nan);
        pb.resize(pb.size() + 64, nan);
        c = random_values<S>(rng, static_cast<std::size_t>(ldc * (n + 1)));
        for (std::size_t i = 0; i < c.size(); i += 7) c[i] = S(-0.0);
        for (std::size_t i = 5; i < c.size(); i += 29) c[i] = std::numeric_limits<S>::quiet_NaN();
        for (std::size_t i = 11; i < c.size(); i += 31) c[i] = -std::numeric_limits<S>::infinity();
    }

    // The C buffer before a beta-zero call: NaN over the whole block.
    std::vector<S> c_for_beta0() const {
        std::vector<S> out = c;
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) out[i + j * ldc] = std::numeric_limits<S>::quiet_NaN();
        return out;
    }
};

template <class S>
void check_against_model(const micro_member<S>& mm, micro_case<S>& cs, bool beta0, const std::string& where) {
    std::vector<S> got = beta0 ? cs.c_for_beta0() : cs.c;
    std::vector<S> want = got;
    qvr_test::micro_model(mm.rule, mm.mr, mm.nr, mm.layout, beta0, cs.m, cs.n, cs.k, cs.pa.data(), cs.pb.data(),
                          want.data(), cs.ldc);
    const qvr_int m = cs.m, n = cs.n, k = cs.k;
    (beta0 ? mm.beta0 : mm.general)(&m, &n, &k, nullptr, cs.pa.data(), cs.pb.data(), got.data(), cs.ldc);
    // Where C holds a NaN the general member's result is NaN, whichever
    // payload the addition passes on: any NaN matches any NaN; everything
    // else, outside the block included, to the bit.
    ASSERT_TRUE(qvr_test::same_values<S>(got.data(), want.data(), got.size(), nan_rule::any))
        << mm.name << (beta0 ? " (beta zero) " : " ") << where;
    if (beta0) {
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i)
                ASSERT_FALSE(std::isnan(got[i + j * cs.ldc])) << mm.name << " read C at " << i << "," << j << where;
    }
}

// Every tile height and every remainder of it (m = 1 .. MR), full panels
// followed by remainders (m = 2*MR - 1, 2*MR + 1) against a block a full
// column panel and a remainder wide; every width and remainder of it against a
// block as tall; each for every depth.
template <class S> void check_tile_shapes(const micro_member<S>& mm) {
    std::mt19937_64 rng(0x5eed + mm.mr * 131 + mm.nr);
    std::vector<std::pair<qvr_int, qvr_int>> shapes;
    const qvr_int wide = 2 * mm.nr - 1, tall = 2 * mm.mr - 1;
    for (qvr_int m = 1; m <= mm.mr; ++m) shapes.push_back({m, wide});
    shapes.push_back({tall, wide});
    shapes.push_back({2 * mm.mr + 1, wide});
    for (qvr_int n = 1; n <= mm.nr; ++n) shapes.push_back({tall, n});
    shapes.push_back({tall, 2 * mm.nr + 1});
    for (qvr_int k : depths)
        for (auto [m, n] : shapes) {
            micro_case<S> cs(mm, m, n, k, m + 3, rng);
            const std::string where = "m=" + std::to_string(m) + " n=" + std::to_string(n) + " k=" + std::to_string(k);
            check_against_model(mm, cs, false, where);
            if (::testing::Test::HasFatalFailure()) return;
            check_against_model(mm, cs, true, where);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

// One test per member, so that they run side by side.
class GemmMicroKernelDouble : public ::testing::TestWithParam<int> {};
class GemmMicroKernelSingle : public ::testing::TestWithParam<int> {};

TEST_P(GemmMicroKernelDouble, MatchesModelOverEveryTileShape) {
    const auto& mm = dmembers[GetParam()];
    QVR_REQUIRE_PATH(mm.tag);
    check_tile_shapes(mm);
}

TEST_P(GemmMicroKernelSingle, MatchesModelOverEveryTileShape) {
    const auto& mm = smembers[GetParam()];
    QVR_REQUIRE_PATH(mm.tag);
    check_tile_shapes(mm);
}

template <class Table> std::string member_name(const Table& table, int i) { return table[i].name; }

INSTANTIATE_TEST_SUITE_P(Members, GemmMicroKernelDouble, ::testing::Range(0, int(std::size(dmembers))),
                         [](const auto& info) { return member_name(dmembers, info.param); });
INSTANTIATE_TEST_SUITE_P(Members, GemmMicroKernelSingle, ::testing::Range(0, int(std::size(smembers))),
                         [](const auto& info) { return member_name(smembers, info.param); });

// C blocks and packed operands against inaccessible pages: a dense block
// (ldc = m) ending at a guard page and starting right after one, packed A and
// B ending where the kernel's readable slack ends.
template <class S> void check_guarded(const micro_member<S>& mm) {
    std::mt19937_64 rng(77);
    const qvr_int m = 2 * mm.mr - 1, n = 2 * mm.nr - 1;
    for (qvr_int k : {qvr_int(0), qvr_int(5), qvr_int(64)}) {
        micro_case<S> cs(mm, m, n, k, m, rng);
        const std::size_t pa_bytes = static_cast<std::size_t>(m * k) * sizeof(S);
        const std::size_t pb_bytes = static_cast<std::size_t>(n * k) * sizeof(S);
        qvr_test::guarded_buffer ga(pa_bytes + mm.a_slack + sizeof(S)), gb(pb_bytes + mm.b_slack + sizeof(S));
        S* pa = reinterpret_cast<S*>(static_cast<char*>(ga.data()) + ga.size() - mm.a_slack - pa_bytes);
        S* pb = reinterpret_cast<S*>(static_cast<char*>(gb.data()) + gb.size() - mm.b_slack - pb_bytes);
        std::memcpy(pa, cs.pa.data(), pa_bytes + mm.a_slack);
        std::memcpy(pb, cs.pb.data(), pb_bytes + mm.b_slack);
        const std::size_t c_bytes = static_cast<std::size_t>(m * n) * sizeof(S);
        for (auto side : {qvr_test::guarded_buffer::guard_after, qvr_test::guarded_buffer::guard_before})
            for (bool beta0 : {false, true}) {
                qvr_test::guarded_buffer gc(c_bytes, side);
                S* c = gc.as<S>();
                std::vector<S> want(cs.c.begin(), cs.c.begin() + m * n);
                std::memcpy(c, want.data(), c_bytes);
                qvr_test::micro_model(mm.rule, mm.mr, mm.nr, mm.layout, beta0, m, n, k, pa, pb, want.data(), m);
                (beta0 ? mm.beta0 : mm.general)(&m, &n, &k, nullptr, pa, pb, c, m);
                ASSERT_TRUE(qvr_test::same_values<S>(c, want.data(), static_cast<std::size_t>(m * n), nan_rule::any))
                    << mm.name << " k=" << k << (beta0 ? " beta zero" : "");
            }
    }
}

TEST(GemmMicroKernel, StaysInsideTheBlockAndThePanels) {
    qvr_test::for_each_runnable(dmembers, [](const micro_member<double>& mm) { check_guarded(mm); });
    qvr_test::for_each_runnable(smembers, [](const micro_member<float>& mm) { check_guarded(mm); });
}

// m = 0 or n = 0: nothing is read (null panels) and nothing is written.
template <class S> void check_empty(const micro_member<S>& mm) {
    const qvr_int sizes[][2] = {{0, 5}, {5, 0}, {0, 0}};
    for (auto& s : sizes) {
        const qvr_int m = s[0], n = s[1], k = 9;
        std::vector<S> c(64, std::numeric_limits<S>::quiet_NaN());
        for (std::size_t i = 0; i < c.size(); i += 2) c[i] = S(-0.0);
        const std::vector<S> before = c;
        mm.general(&m, &n, &k, nullptr, nullptr, nullptr, c.data(), 8);
        mm.beta0(&m, &n, &k, nullptr, nullptr, nullptr, c.data(), 8);
        ASSERT_TRUE(qvr_test::same_values<S>(c.data(), before.data(), c.size())) << mm.name << " m=" << m << " n=" << n;
    }
}

TEST(GemmMicroKernel, EmptyBlockTouchesNothing) {
    qvr_test::for_each_runnable(dmembers, [](const micro_member<double>& mm) { check_empty(mm); });
    qvr_test::for_each_runnable(smembers, [](const micro_member<float>& mm) { check_empty(mm); });
}

// The four-step pair, fed B in the grouped layout, gives the plain many-core
// pair's bits on the same product, for every remainder of k by four.
TEST(GemmMicroKernel, FourStepMatchesPlainManyCore) {
    QVR_REQUIRE_PATH("avx512m");
    const auto& plain = qvr_test::named(smembers, "sgemm_kernel_avx512m");
    const auto& four = qvr_test::named(smembers, "sgemm_kernel_4fmaps_avx512m");
    std::mt19937_64 rng(4);
    for (qvr_int k : depths) {
        const qvr_int m = 16 + 15, n = 28 + 27, ldc = m + 1;
        micro_case<float> cs(plain, m, n, k, ldc, rng);
        std::vector<float> grouped = qvr_test::pack_micro_b(cs.b.data(), k, k, n, 28, micro_layout::grouped4);
        for (bool beta0 : {false, true}) {
            std::vector<float> c_plain = beta0 ? cs.c_for_beta0() : cs.c, c_four = c_plain;
            (beta0 ? plain.beta0 : plain.general)(&m, &n, &k, nullptr, cs.pa.data(), cs.pb.data(), c_plain.data(), ldc);
            (beta0 ? four.beta0 : four.general)(&m, &n, &k, nullptr, cs.pa.data(), grouped.data(), c_four.data(), ldc);
            ASSERT_TRUE(qvr_test::same_values<float>(c_four.data(), c_plain.data(), c_plain.size()))
                << "k=" << k << (beta0 ? " beta zero" : "");
        }
    }
}

// The AVX2 kernels' partial sums, written out by hand for the shapes where the
// tile's order differs from one chain, on the kernels themselves: each element
// of the tile must have the stated bits, and the stated order must differ from
// one chain somewhere in the tile (else the case would prove nothing).
template <class S>
void check_written_order(const micro_member<S>& mm, qvr_int m, qvr_int n, qvr_int k,
                         S (*order)(const std::vector<S>& a, const std::vector<S>& b)) {
    std::mt19937_64 rng(1000 + m * 10 + n + k);
    micro_case<S> cs(mm, m, n, k, m, rng);
    bool differs_from_chain = false;
    for (bool beta0 : {false, true}) {
        std::vector<S> c = cs.c;
        (beta0 ? mm.beta0 : mm.general)(&m, &n, &k, nullptr, cs.pa.data(), cs.pb.data(), c.data(), m);
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) {
                std::vector<S> arow(k), bcol(k);
                for (qvr_int p = 0; p < k; ++p) {
                    arow[p] = cs.a[i + p * (m + 1)];
                    bcol[p] = cs.b[p + j * k];
                }
                const S sum = order(arow, bcol);
                S chain = S(0);
                for (qvr_int p = 0; p < k; ++p) chain = static_cast<S>(std::fma(arow[p], bcol[p], chain));
                differs_from_chain |= !qvr_test::same_bits(sum, chain);
                const S want = beta0 ? sum : static_cast<S>(sum + cs.c[i + j * m]);
                ASSERT_TRUE(qvr_test::same_bits(c[i + j * m], want, nan_rule::any))
                    << mm.name << " " << m << "x" << n << " k=" << k << " element " << i << "," << j << ": got "
                    << qvr_test::bits_text(c[i + j * m]) << ", want " << qvr_test::bits_text(want);
            }
    }
    EXPECT_TRUE(differs_from_chain) << mm.name << " " << m << "x" << n << " k=" << k;
}

template <class S> S fma_chain(const std::vector<S>& a, const std::vector<S>& b, std::initializer_list<int> steps,
                               S start = S(0)) {
    S s = start;
    for (int p : steps) s = static_cast<S>(std::fma(a[p], b[p], s));
    return s;
}

TEST(GemmMicroKernel, Avx2PartialSumsFollowTheWrittenOrder) {
    QVR_REQUIRE_PATH("avx2");
    const auto& d = qvr_test::named(dmembers, "dgemm_kernel_avx2");
    const auto& s = qvr_test::named(smembers, "sgemm_kernel_avx2");
    using DV = std::vector<double>;
    using SV = std::vector<float>;
    // 4 x 4, k = 6: (steps 0, 2) + (steps 1, 3), then steps 4 and 5 fused in.
    check_written_order<double>(d, 4, 4, 6, [](const DV& a, const DV& b) {
        return fma_chain(a, b, {4, 5}, fma_chain(a, b, {0, 2}) + fma_chain(a, b, {1, 3}));
    });
    // 8 x 1 and 4 x 1, k = 8: four chains (0, 4), (1, 5), (2, 6), (3, 7).
    for (qvr_int m : {8, 4})
        check_written_order<double>(d, m, 1, 8, [](const DV& a, const DV& b) {
            return (fma_chain(a, b, {0, 4}) + fma_chain(a, b, {1, 5})) +
                   (fma_chain(a, b, {2, 6}) + fma_chain(a, b, {3, 7}));
        });
    // 1 x 1, k = 5: (steps 0, 2) + (steps 1, 3), then step 4.
    check_written_order<double>(d, 1, 1, 5, [](const DV& a, const DV& b) {
        return fma_chain(a, b, {4}, fma_chain(a, b, {0, 2}) + fma_chain(a, b, {1, 3}));
    });
    // Single 8 x 4, k = 8: the even steps' chain plus the odd steps' chain.
    check_written_order<float>(s, 8, 4, 8, [](const SV& a, const SV& b) {
        return fma_chain(a, b, {0, 2, 4, 6}) + fma_chain(a, b, {1, 3, 5, 7});
    });
    // Single 2 x 1, k = 7: steps 0 .. 3 in two sums, then 4, 5, 6 fused in.
    check_written_order<float>(s, 2, 1, 7, [](const SV& a, const SV& b) {
        return fma_chain(a, b, {4, 5, 6}, fma_chain(a, b, {0, 2}) + fma_chain(a, b, {1, 3}));
    });
}

}  // namespace
