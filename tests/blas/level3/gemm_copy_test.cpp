// Panel packers and scale-C kernels of the real strategy layer, every member
// called directly on every path the processor runs, against a scalar model of
// the packed layout written from its offset formulas:
//   step layout:    (kk, j) of the panel of width w at column j0 lies at
//                   j0*k + kk*w + (j - j0)
//   grouped layout: (kk, j) of the group of g steps from k0 lies at
//                   j0*k + k0*w + (j - j0)*g + (kk - k0)
// with panels of W while W columns remain, then the powers of two below W,
// largest first. Source and destination sit against guard pages (the
// destination exactly k*e elements long), leading dimensions are odd and the
// source's padding holds a NaN that would show if it were read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "blas/level3/gemm_copy.h"
#include "common/bits.h"
#include "common/guard_page.h"
#include "common/members.h"

namespace {

using qvr_test::guarded_buffer;
using qvr_test::nan_rule;

template <class S>
using pack_fn = void (*)(const qvr_int*, const qvr_int*, const S*, const qvr_int*, const S*, S*, const void*);

template <class S> struct pack_member {
    const char* name;
    const char* tag;
    pack_fn<S> fn;
    qvr_int width;  // W: mr for A packers, nr for B packers
    bool copying;   // x(kk, j) = src[j + kk*ld]; else src[kk + j*ld]
    bool grouped;   // steps in groups of 4, 2, 1 (4FMAPS B packers)
};

#define QVR_PACKERS_(p, S, tag, mr, nr)                                                   \
    {#p "l3_pack_a_n_" #tag, #tag, qvr::p##l3_pack_a_n_##tag, mr, true, false},           \
        {#p "l3_pack_a_t_" #tag, #tag, qvr::p##l3_pack_a_t_##tag, mr, false, false},      \
        {#p "l3_pack_b_n_" #tag, #tag, qvr::p##l3_pack_b_n_##tag, nr, false, false},      \
        {#p "l3_pack_b_t_" #tag, #tag, qvr::p##l3_pack_b_t_##tag, nr, true, false}

const pack_member<double> d_packers[] = {
    QVR_PACKERS_(d, double, avx512, 24, 8),
    QVR_PACKERS_(d, double, avx512m, 8, 28),
    QVR_PACKERS_(d, double, avx2, 12, 4),
};
const pack_member<float> s_packers[] = {
    QVR_PACKERS_(s, float, avx512, 48, 8),
    QVR_PACKERS_(s, float, avx512m, 16, 28),
    {"sl3_pack_b_n_4fmaps_avx512m", "avx512m", qvr::sl3_pack_b_n_4fmaps_avx512m, 28, false, true},
    {"sl3_pack_b_t_4fmaps_avx512m", "avx512m", qvr::sl3_pack_b_t_4fmaps_avx512m, 28, true, true},
    QVR_PACKERS_(s, float, avx2, 24, 4),
};
#undef QVR_PACKERS_

template <class S> const auto& packers() {
    if constexpr (std::is_same_v<S, double>)
        return d_packers;
    else
        return s_packers;
}

// NaNs with payloads of their own: the padding of the source and the
// destination's initial contents.
template <class S> S tagged_nan(uint32_t tag) {
    if constexpr (std::is_same_v<S, double>) {
        const uint64_t bits = 0x7ff8000000000000ull | tag;
        return qvr_test::load<double>(&bits);
    } else {
        const uint32_t bits = 0x7fc00000u | (tag & 0x3fffffu);
        return qvr_test::load<float>(&bits);
    }
}

// The packed block that the member must produce, from the offset formulas.
template <class S>
std::vector<S> model_pack(const pack_member<S>& m, qvr_int k, qvr_int e, const S* src, qvr_int ld, S scale) {
    std::vector<S> out(static_cast<std::size_t>(k * e));
    auto x = [&](qvr_int kk, qvr_int j) { return m.copying ? src[j + kk * ld] : src[kk + j * ld]; };
    auto fill = [&](qvr_int j0, qvr_int w) {
        for (qvr_int kk = 0; kk < k; ++kk) {
            // The group of kk: fours from 0, then a two, then a one.
            qvr_int k0 = kk, g = 1;
            if (m.grouped) {
                const qvr_int fours = k / 4 * 4;
                if (kk < fours) {
                    k0 = kk / 4 * 4, g = 4;
                } else if (k - fours >= 2 && kk < fours + 2) {
                    k0 = fours, g = 2;
                } else {
                    k0 = kk, g = 1;
                }
            }
            for (qvr_int j = j0; j < j0 + w; ++j) {
                const qvr_int at = m.grouped ? j0 * k + k0 * w + (j - j0) * g + (kk - k0) : j0 * k + kk * w + (j - j0);
                out[static_cast<std::size_t>(at)] = x(kk, j) * scale;
            }
        }
    };
    qvr_int j0 = 0;
    for (; e - j0 >= m.width; j0 += m.width) fill(j0, m.width);
    qvr_int w = 1;
    while (w * 2 < m.width) w *= 2;
    for (; w >= 1 && m.width > 1; w /= 2)
        if (e - j0 >= w) {
            fill(j0, w);
            j0 += w;
        }
    return out;
}

// A source block of k steps by e columns, its last element the last one before
// a guard page, odd leading dimension, random values with a few specials, NaN
// in the padding.
template <class S> struct source_block {
    qvr_int ld;
    std::unique_ptr<guarded_buffer> buf;
    S* data;
    source_block(const pack_member<S>& m, qvr_int k, qvr_int e, uint32_t seed) {
        const qvr_int rows = m.copying ? e : k, cols = m.copying ? k : e;
        ld = rows + 2 + (rows % 2 == 0 ? 1 : 0);
        const qvr_int count = (cols - 1) * ld + rows;
        buf = std::make_unique<guarded_buffer>(static_cast<std::size_t>(count) * sizeof(S));
        data = buf->as<S>();
        std::mt19937 gen(seed);
        std::uniform_real_distribution<S> dist(S(-1), S(1));
        const S specials[] = {std::numeric_limits<S>::infinity(), -S(0), tagged_nan<S>(0x123),
                              std::numeric_limits<S>::denorm_min(), -std::numeric_limits<S>::infinity()};
        for (qvr_int i = 0; i < count; ++i) data[i] = i % ld < rows ? dist(gen) : tagged_nan<S>(0x5a5);
        for (qvr_int c = 0; c < cols; c += 3) data[c * ld + (c * 7) % rows] = specials[c % 5];
    }
};

template <class S> void check_packer(const pack_member<S>& m) {
    const qvr_int W = m.width;
    const S scales[] = {S(1), S(-1), S(0.5), std::numeric_limits<S>::quiet_NaN()};
    uint32_t seed = 1;
    for (qvr_int k : {1, 2, 3, 7, 8, 65})
        for (qvr_int e : {W - 1, W, W + 1, W + 7, 3 * W - 1}) {
            const source_block<S> src(m, k, e, seed++);
            const std::size_t n = static_cast<std::size_t>(k * e);
            for (S scale : scales) {
                guarded_buffer dst(n * sizeof(S));
                for (std::size_t i = 0; i < n; ++i) dst.as<S>()[i] = tagged_nan<S>(0x77);
                m.fn(&k, &e, src.data, &src.ld, &scale, dst.as<S>(), nullptr);
                const std::vector<S> want = model_pack(m, k, e, src.data, src.ld, scale);
                // With a NaN scalar, which NaN the product keeps is not part of
                // the result.
                const nan_rule rule = std::isnan(scale) ? nan_rule::any : nan_rule::exact;
                ASSERT_TRUE(qvr_test::same_values<S>(dst.data(), want.data(), n, rule))
                    << m.name << " k=" << k << " e=" << e << " ld=" << src.ld << " scale=" << scale;
            }
        }
    // Nothing to pack: nothing read or written (the destination is a guard).
    guarded_buffer none(0);
    const S one = 1;
    for (qvr_int k : {0, 5})
        for (qvr_int e : {0, 5})
            if (k * e == 0) {
                const qvr_int ld = 7;
                m.fn(&k, &e, none.as<S>(), &ld, &one, none.as<S>(), nullptr);
            }
}

TEST(GemmCopy, DoublePackersMatchLayoutModel) {
    qvr_test::for_each_runnable(packers<double>(), [](const auto& m) { check_packer<double>(m); });
}

TEST(GemmCopy, SinglePackersMatchLayoutModel) {
    qvr_test::for_each_runnable(packers<float>(), [](const auto& m) { check_packer<float>(m); });
}

// Steps so far apart that a vector's lane offsets would not fit in 32 bits:
// the copying-kind packers still produce the layout exactly. Two steps, 2^29 + 1
// elements apart, in reserved address space of which only those rows are
// touched.
template <class S> void check_far_steps(const pack_member<S>& m) {
    if (!m.copying) return;
    const qvr_int k = 2, e = m.width + 3, ld = (qvr_int{1} << 29) + 1;
    const std::size_t bytes = static_cast<std::size_t>(ld + e) * sizeof(S);
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    S* src = static_cast<S*>(map);
    for (qvr_int j = 0; j < e; ++j) {
        src[j] = S(j) + S(0.25);
        src[ld + j] = -S(j) - S(0.5);
    }
    const S scale = S(-0.5);
    std::vector<S> dst(static_cast<std::size_t>(k * e), tagged_nan<S>(0x77));
    m.fn(&k, &e, src, &ld, &scale, dst.data(), nullptr);
    const std::vector<S> want = model_pack(m, k, e, src, ld, scale);
    EXPECT_TRUE(qvr_test::same_values<S>(dst.data(), want.data(), want.size())) << m.name;
    munmap(map, bytes);
}

TEST(GemmCopy, FarApartSteps) {
    qvr_test::for_each_runnable(packers<double>(), [](const auto& m) { check_far_steps<double>(m); });
    qvr_test::for_each_runnable(packers<float>(), [](const auto& m) { check_far_steps<float>(m); });
}

// The panel cuts the layout names, seen from the packed values themselves:
// with x(kk, j) = j + 1000*kk and a scalar of one, the first value of every
// panel names its first column and the panel starts at j0*k.
TEST(GemmCopy, PanelStartsOfLongTails) {
    struct cut {
        const char* name;
        qvr_int e;
        std::vector<qvr_int> starts;  // first columns of the panels
    };
    const cut cuts[] = {
        {"sl3_pack_a_n_avx512", 143, {0, 48, 96, 128, 136, 140, 142}},
        {"sl3_pack_a_t_avx512", 47, {0, 32, 40, 44, 46}},
        {"sl3_pack_b_t_avx512m", 83, {0, 28, 56, 72, 80, 82}},
        {"sl3_pack_b_n_4fmaps_avx512m", 30, {0, 28}},
        {"sl3_pack_a_t_avx2", 23, {0, 16, 20, 22}},
    };
    const qvr_int k = 5;
    for (const cut& c : cuts) {
        const auto& m = qvr_test::named(s_packers, c.name);
        if (!qvr_test::path_supported(m.tag)) continue;
        const qvr_int ld = m.copying ? c.e : k;
        std::vector<float> src(static_cast<std::size_t>(c.e * k));
        for (qvr_int kk = 0; kk < k; ++kk)
            for (qvr_int j = 0; j < c.e; ++j)
                src[static_cast<std::size_t>(m.copying ? j + kk * ld : kk + j * ld)] = float(j + 1000 * kk);
        std::vector<float> dst(static_cast<std::size_t>(c.e * k), -1.0f);
        const float one = 1;
        m.fn(&k, &c.e, src.data(), &ld, &one, dst.data(), nullptr);
        for (std::size_t p = 0; p < c.starts.size(); ++p) {
            const qvr_int j0 = c.starts[p];
            EXPECT_EQ(dst[static_cast<std::size_t>(j0 * k)], float(j0)) << c.name << " panel " << p;
            // The panel's width: up to the next start (or e).
            const qvr_int w = (p + 1 < c.starts.size() ? c.starts[p + 1] : c.e) - j0;
            // Step layout: step 1 of the panel follows its w values of step 0;
            // grouped: step 1 of the first column follows step 0.
            const std::size_t second = static_cast<std::size_t>(j0 * k + (m.grouped ? 1 : w));
            EXPECT_EQ(dst[second], float(j0 + 1000)) << c.name << " panel " << p;
        }
    }
}

// ---------------------------------------------------------------------------
// Scale-C kernels.

template <class S> using scale_fn = void (*)(const qvr_int*, const qvr_int*, const S*, S*, const qvr_int*);

template <class S> struct scale_member {
    const char* name;
    const char* tag;
    scale_fn<S> fn;
};

const scale_member<double> d_scalers[] = {
    {"dl3_scale_c_kernel_avx512", "avx512", qvr::dl3_scale_c_kernel_avx512},
    {"dl3_scale_c_kernel_avx512m", "avx512m", qvr::dl3_scale_c_kernel_avx512m},
    {"dl3_scale_c_kernel_avx2", "avx2", qvr::dl3_scale_c_kernel_avx2},
};
const scale_member<float> s_scalers[] = {
    {"sl3_scale_c_kernel_avx512", "avx512", qvr::sl3_scale_c_kernel_avx512},
    {"sl3_scale_c_kernel_avx512m", "avx512m", qvr::sl3_scale_c_kernel_avx512m},
};

// Every element of the m x n block is x*beta (one rounded product), or +0
// when beta is +0 or -0 whatever C held (NaN, infinity); the rows between m
// and ldc keep their sentinel, and C's last element sits against a guard page.
template <class S> void check_scaler(const scale_member<S>& sm) {
    const S inf = std::numeric_limits<S>::infinity(), nan = std::numeric_limits<S>::quiet_NaN();
    const S betas[] = {S(0), -S(0), S(1), S(-1), S(0.5), S(2), nan, inf};
    uint32_t seed = 7;
    for (qvr_int m : {1, 3, 7, 8, 9, 16, 17, 37})
        for (qvr_int n : {1, 3, 4, 5, 9})
            for (S beta : betas) {
                const qvr_int ldc = m + 2 + (m % 2 == 0 ? 1 : 0);
                const qvr_int count = (n - 1) * ldc + m;
                guarded_buffer buf(static_cast<std::size_t>(count) * sizeof(S));
                S* c = buf.as<S>();
                std::mt19937 gen(seed++);
                std::uniform_real_distribution<S> dist(S(-4), S(4));
                const S specials[] = {nan, inf, -inf, S(0), -S(0), std::numeric_limits<S>::denorm_min()};
                std::vector<S> before(static_cast<std::size_t>(count));
                for (qvr_int i = 0; i < count; ++i)
                    before[i] = i % ldc < m ? (i % 5 == 2 ? specials[i % 6] : dist(gen)) : tagged_nan<S>(0x99);
                std::memcpy(c, before.data(), before.size() * sizeof(S));
                sm.fn(&m, &n, &beta, c, &ldc);
                std::vector<S> want = before;
                for (qvr_int j = 0; j < n; ++j)
                    for (qvr_int i = 0; i < m; ++i) {
                        S& w = want[static_cast<std::size_t>(i + j * ldc)];
                        w = beta == S(0) ? S(0) : w * beta;
                    }
                const nan_rule rule = std::isnan(beta) ? nan_rule::any : nan_rule::exact;
                ASSERT_TRUE(qvr_test::same_values<S>(c, want.data(), want.size(), rule))
                    << sm.name << " m=" << m << " n=" << n << " ldc=" << ldc << " beta=" << beta;
            }
    // Empty blocks: no access at all.
    guarded_buffer none(0);
    const S two = 2;
    const qvr_int one = 1, zero = 0, ld = 5;
    sm.fn(&zero, &one, &two, none.as<S>(), &ld);
    sm.fn(&one, &zero, &two, none.as<S>(), &ld);
    sm.fn(&zero, &zero, &two, none.as<S>(), &ld);
}

TEST(GemmScaleC, DoubleKernels) {
    qvr_test::for_each_runnable(d_scalers, [](const auto& m) { check_scaler<double>(m); });
}

TEST(GemmScaleC, SingleKernels) {
    qvr_test::for_each_runnable(s_scalers, [](const auto& m) { check_scaler<float>(m); });
}

}  // namespace
