// Packing routines of the DGEMM kernel sets of the avx, sse42 and ssse3
// paths, their auxiliary packs (request codes 4096 and 256) and the scaled
// four-row panel copies of A, each called directly where the processor runs
// its path. The destination is filled with a sentinel first; the expected
// buffer is built from the layout rules element by element (alpha * op(A)
// for A, copies for B, +0 in padding rows and steps), and the whole buffer is
// compared bit for bit, so that a misplaced value, a missing zero or a write
// where the layout leaves a gap shows. Sources sit at odd offsets with odd
// leading dimensions and NaN outside the block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/older_kernels.h"
#include "common/bits.h"
#include "common/gemm_fixtures.h"
#include "common/members.h"

namespace {

using namespace qvr_test;

using pack_a_fn = void (*)(const qvr_int *, const qvr_int *, const double *, const qvr_int *, double *, const qvr_int *,
                           const double *);
using pack_b_fn = void (*)(const qvr_int *, const qvr_int *, const double *, const qvr_int *, double *, const qvr_int *,
                           const void *);

const double sentinel = -12345.25;

// One sliver of the expected layout: h real rows (columns) from `first`, w wide.
struct sl {
    int64_t off, w, h, first;
};

enum class lay { avx_a, avx_b, sse42_a, sse42_b, ssse3_a, ssse3_b, ssse3_sse41_b, aux_avx_b };

int64_t round4(int64_t k) { return (k + 3) / 4 * 4; }

// The slivers of `count` rows (columns) for depth kp and sliver stride s.
std::vector<sl> layout(lay l, int64_t count, int64_t kp, int64_t s) {
    std::vector<sl> out;
    auto strided = [&](int64_t w) {
        for (int64_t t = 0; t < count / w; ++t) out.push_back({t * s, w, w, t * w});
    };
    const int64_t full8 = count / 8 * 8, full4 = count / 4 * 4;
    switch (l) {
        case lay::avx_a:
        case lay::avx_b: {
            const int64_t w = l == lay::avx_a ? 8 : 4;
            int64_t at = 0;
            for (; at + w <= count; at += w) out.push_back({at * kp, w, w, at});
            for (int64_t b = w / 2; b >= 1; b /= 2)
                if ((count - count / w * w) & b) {
                    out.push_back({at * kp, b, b, at});
                    at += b;
                }
            break;
        }
        case lay::sse42_a:
            strided(2);
            if (count % 2) out.push_back({count / 2 * s, 2, 1, count - 1});
            break;
        case lay::ssse3_a:
            strided(4);
            if (count % 4) out.push_back({count / 4 * s, 4, count % 4, full4});
            break;
        case lay::ssse3_b:
            strided(4);
            if (count % 4) out.push_back({count / 4 * s, count % 4, count % 4, full4});
            break;
        case lay::ssse3_sse41_b:
            strided(4);
            if (count % 4) out.push_back({count / 4 * s, count % 4 == 3 ? 4 : 2, count % 4, full4});
            break;
        case lay::sse42_b:
        case lay::aux_avx_b: {
            strided(8);
            const int64_t b0 = count / 8 * s;
            int64_t r = count % 8, first = full8, at = b0;
            if (r >= 4) {
                out.push_back({b0, 4, 4, first});
                first += 4;
                r -= 4;
                at = l == lay::sse42_b ? b0 + 4 * kp : b0 + s / 2;
            }
            if (r) out.push_back({at, l == lay::aux_avx_b ? 4 : (r == 3 ? 4 : 2), r, first});
            break;
        }
    }
    return out;
}

// Expected buffer: values from get(index, step) into `nb` buffers.
template <class Get>
void expect_layout(const std::vector<sl> &sls, int64_t k, int64_t kp, std::vector<std::vector<double>> &bufs,
                   Get get) {
    for (const sl &x : sls)
        for (int64_t q = 0; q < kp; ++q)
            for (int64_t r = 0; r < x.w; ++r) {
                const int64_t at = x.off + q * x.w + r;
                for (size_t b = 0; b < bufs.size(); ++b)
                    bufs[b][at] = (q < k && r < x.h) ? get(x.first + r, q, static_cast<int>(b)) : 0.0;
            }
}

// A source of rows x cols (column-major, leading dimension ld = rows + pad),
// against an inaccessible page (after its last element for an even `shift`,
// before its first for shift 1) or `shift` elements past a 64-byte boundary,
// NaN in the padding rows.
struct source {
    gemm_array<double> arr;
    double *p;
    int64_t ld;
    static placement where(int shift) {
        if (shift == 0 || shift == 2) return {placement::guard_after, 0};
        if (shift == 1) return {placement::guard_before, 0};
        return {placement::shifted, shift};
    }
    source(int64_t rows, int64_t cols, int64_t pad, int shift, uint32_t seed)
        : arr(std::max<int64_t>((std::max<int64_t>(rows, 0) + pad) * std::max<int64_t>(cols, 1), 1), where(shift)),
          ld(std::max<int64_t>(rows, 0) + pad) {
        p = arr.data();
        for (int64_t i = 0; i < arr.size(); ++i) p[i] = std::numeric_limits<double>::quiet_NaN();
        std::mt19937 g(seed);
        std::uniform_real_distribution<double> d(-2.0, 2.0);
        for (int64_t j = 0; j < cols; ++j)
            for (int64_t i = 0; i < rows; ++i) p[i + j * ld] = d(g);
        if (rows > 0 && cols > 0) p[0] = std::numeric_limits<double>::infinity();
    }
};

// A destination 16-byte aligned (the ssse3 packs store aligned).
struct dest {
    std::vector<double> store;
    double *p;
    size_t n;
    explicit dest(size_t count) : store(count + 2, sentinel), n(count) {
        p = store.data();
        if (reinterpret_cast<uintptr_t>(p) & 15) ++p;
    }
};

struct pack_member {
    const char *name, *tag;
    bool is_a, trans;
    lay layout;
    bool granule4;
    pack_a_fn a;
    pack_b_fn b;
};

const pack_member pack_members[] = {
    {"dgemm_pack_a_n_avx", "avx", true, false, lay::avx_a, false, qvr::dgemm_pack_a_n_avx, nullptr},
    {"dgemm_pack_a_t_avx", "avx", true, true, lay::avx_a, false, qvr::dgemm_pack_a_t_avx, nullptr},
    {"dgemm_pack_b_n_avx", "avx", false, false, lay::avx_b, false, nullptr, qvr::dgemm_pack_b_n_avx},
    {"dgemm_pack_b_t_avx", "avx", false, true, lay::avx_b, false, nullptr, qvr::dgemm_pack_b_t_avx},
    {"dgemm_pack_a_n_sse42", "sse42", true, false, lay::sse42_a, true, qvr::dgemm_pack_a_n_sse42, nullptr},
    {"dgemm_pack_a_t_sse42", "sse42", true, true, lay::sse42_a, true, qvr::dgemm_pack_a_t_sse42, nullptr},
    {"dgemm_pack_b_n_sse42", "sse42", false, false, lay::sse42_b, true, nullptr, qvr::dgemm_pack_b_n_sse42},
    {"dgemm_pack_b_t_sse42", "sse42", false, true, lay::sse42_b, true, nullptr, qvr::dgemm_pack_b_t_sse42},
    {"dgemm_pack_a_n_ssse3", "ssse3", true, false, lay::ssse3_a, true, qvr::dgemm_pack_a_n_ssse3, nullptr},
    {"dgemm_pack_a_t_ssse3", "ssse3", true, true, lay::ssse3_a, true, qvr::dgemm_pack_a_t_ssse3, nullptr},
    {"dgemm_pack_b_n_ssse3", "ssse3", false, false, lay::ssse3_b, true, nullptr, qvr::dgemm_pack_b_n_ssse3},
    {"dgemm_pack_b_t_ssse3", "ssse3", false, true, lay::ssse3_b, true, nullptr, qvr::dgemm_pack_b_t_ssse3},
    {"dgemm_pack_a_n_ssse3_sse41", "ssse3", true, false, lay::ssse3_a, true, qvr::dgemm_pack_a_n_ssse3_sse41, nullptr},
    {"dgemm_pack_a_t_ssse3_sse41", "ssse3", true, true, lay::ssse3_a, true, qvr::dgemm_pack_a_t_ssse3_sse41, nullptr},
    {"dgemm_pack_b_n_ssse3_sse41", "ssse3", false, false, lay::ssse3_sse41_b, true, nullptr,
     qvr::dgemm_pack_b_n_ssse3_sse41},
    {"dgemm_pack_b_t_ssse3_sse41", "ssse3", false, true, lay::ssse3_sse41_b, true, nullptr,
     qvr::dgemm_pack_b_t_ssse3_sse41},
};

// Runs one pack call and compares the whole destination with the layout.
::testing::AssertionResult check_pack(const pack_member &pm, int64_t count, int64_t k, double alpha, int64_t pad,
                                      int shift, int64_t stride_extra) {
    const int64_t kp = pm.granule4 ? round4(k) : k;
    const int64_t w = pm.is_a ? (pm.layout == lay::avx_a ? 8 : pm.layout == lay::sse42_a ? 2 : 4)
                              : (pm.layout == lay::sse42_b ? 8 : 4);
    // The stride: the set's own (even, at least w * kp); the avx routines do
    // not read it, so they get a value that would be wrong.
    const qvr_int stride = pm.layout == lay::avx_a || pm.layout == lay::avx_b ? 3 : w * std::max<int64_t>(kp, 1) + stride_extra;
    // The stored operand: op(X) is count x k (A) or k x count (B).
    const bool rows_are_count = pm.is_a != pm.trans;
    source src(rows_are_count ? count : k, rows_are_count ? k : count, pad, shift, static_cast<uint32_t>(count * 31 + k));
    auto elem = [&](int64_t idx, int64_t q) {
        return rows_are_count ? src.p[idx + q * src.ld] : src.p[q + idx * src.ld];
    };
    dest d(static_cast<size_t>((count / 2 + 2) * (stride > 3 ? stride : 8 * kp + 8) + 64));
    std::vector<std::vector<double>> want{std::vector<double>(d.n, sentinel)};
    if (count >= 1 && k >= 1)
        expect_layout(layout(pm.layout, count, kp, stride), k, kp, want, [&](int64_t idx, int64_t q, int) {
            return pm.is_a ? alpha * elem(idx, q) : elem(idx, q);
        });
    const qvr_int cnt = count, kk = k, ld = src.ld;
    if (pm.is_a) pm.a(&cnt, &kk, src.p, &ld, d.p, &stride, &alpha);
    else pm.b(&kk, &cnt, src.p, &ld, d.p, &stride, nullptr);
    const auto r = same_values<double>(d.p, want[0].data(), d.n);
    if (!r)
        return ::testing::AssertionFailure() << pm.name << " count=" << count << " k=" << k << " pad=" << pad
                                             << " shift=" << shift << ": " << r.message();
    return r;
}

TEST(OlderDgemmPack, LayoutsOverSizes) {
    for_each_runnable(pack_members, [&](const pack_member &pm) {
        int v = 0;
        for (int64_t count : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 16, 17, 20, 23, 31, 33})
            for (int64_t k : {1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 17}) {
                ++v;
                ASSERT_TRUE(check_pack(pm, count, k, -1.5, v % 3, v % 4 == 3 ? 3 : v % 3, (v % 2) * 2));
            }
    });
}

// alpha is one rounded product for every value (1, -1, 0 with an infinity in
// the source, NaN); B never depends on it. Sizes below 1 write nothing.
TEST(OlderDgemmPack, ScalarsAndEmptySizes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for_each_runnable(pack_members, [&](const pack_member &pm) {
        for (double alpha : {1.0, -1.0, 0.0, nan, 0.5})
            for (int64_t count : {5, 13}) ASSERT_TRUE(check_pack(pm, count, 6, alpha, 1, 1, 0));
        for (auto [count, k] : {std::pair<int64_t, int64_t>{0, 5}, {5, 0}, {-1, 5}, {5, -3}})
            ASSERT_TRUE(check_pack(pm, count, k, 2.0, 0, 0, 0));
    });
}

// ------------------------------------------------------- four-row copies

struct copy_member {
    const char *name, *tag;
    pack_a_fn fn;
};
const copy_member copy_members[] = {
    {"dgemm_copya_scaled_sse2", "sse2", qvr::dgemm_copya_scaled_sse2},
    {"dgemm_copya_scaled_cnr", "cnr", qvr::dgemm_copya_scaled_cnr},
    {"dgemm_copya_scaled_ssse3", "ssse3", qvr::dgemm_copya_scaled_ssse3},
    {"dgemm_copya_scaled_alt_ssse3", "ssse3", qvr::dgemm_copya_scaled_alt_ssse3},
};

// Panels of four rows at g * ldp (ldp beyond 4 kp leaves a gap that keeps its
// contents), only the first 4 floor(m / 4) rows, zero columns up to kp; the
// same output for aligned and unaligned sources and odd leading dimensions.
TEST(OlderDgemmPack, FourRowPanelCopies) {
    for_each_runnable(copy_members, [&](const copy_member &cm) {
        for (int64_t m : {0, 1, 3, 4, 5, 6, 8, 11, 12, 16, 21})
            for (int64_t k : {1, 2, 3, 4, 5, 8, 9, 11})
                for (int shift : {0, 1, 3})
                    for (int64_t pad : {0, 1}) {
                        const int64_t kp = round4(k), ldp = 4 * kp + 6;
                        source src(m, k, pad, shift, static_cast<uint32_t>(m * 13 + k));
                        dest d(static_cast<size_t>((m / 4 + 1) * ldp + 8));
                        std::vector<std::vector<double>> want{std::vector<double>(d.n, sentinel)};
                        const double alpha = -0.75;
                        if (m >= 4)
                            expect_layout(layout(lay::ssse3_a, m / 4 * 4, kp, ldp), k, kp, want,
                                          [&](int64_t i, int64_t q, int) { return alpha * src.p[i + q * src.ld]; });
                        const qvr_int mm = m, kk = k, ld = src.ld, lp = ldp;
                        cm.fn(&mm, &kk, src.p, &ld, d.p, &lp, &alpha);
                        ASSERT_TRUE(same_values<double>(d.p, want[0].data(), d.n))
                            << cm.name << " m=" << m << " k=" << k << " shift=" << shift << " pad=" << pad;
                    }
    });
}

// ------------------------------------------------------- auxiliary packs

using aux_a_fn = int32_t (*)(int32_t, const char *, const void *, const void *, const void *, const qvr_int *,
                             const qvr_int *, const double *, const qvr_int *, double *const *, const qvr_int *);
using aux_b_fn = int32_t (*)(int32_t, const char *, const void *, const void *, const void *, const qvr_int *,
                             const qvr_int *, const double *, const qvr_int *, double *const *, const qvr_int *,
                             const double *);

struct aux_member {
    const char *name, *tag;
    aux_a_fn a;
    aux_b_fn b;
    int64_t wa;   // A-side sliver width (leftover padded to it)
    lay b_layout;  // B side
    bool split;   // serves request 256
};
const aux_member aux_members[] = {
    {"avx", "avx", qvr::dgemm_aux_pack_a_avx, qvr::dgemm_aux_pack_b_avx, 4, lay::aux_avx_b, false},
    {"sse42", "sse42", qvr::dgemm_aux_pack_a_sse42, qvr::dgemm_aux_pack_b_sse42, 2, lay::sse42_b, false},
    {"ssse3", "ssse3", qvr::dgemm_aux_pack_a_ssse3, qvr::dgemm_aux_pack_b_ssse3, 4, lay::ssse3_b, true},
    {"ssse3_sse41", "ssse3", qvr::dgemm_aux_pack_a_ssse3_sse41, qvr::dgemm_aux_pack_b_ssse3_sse41, 4,
     lay::ssse3_sse41_b, false},
};

lay a_layout_of(int64_t w) { return w == 2 ? lay::sse42_a : lay::ssse3_a; }

// Real request 4096 of slot 10: op(X) unscaled, every character but N/n the
// transpose; kp a multiple of 4 on every set.
TEST(OlderDgemmAuxPack, RealSliversOfA) {
    for_each_runnable(aux_members, [&](const aux_member &am) {
        for (const char *tr : {"N", "n", "T", "t", "C", "x"})
            for (int64_t rows : {1, 3, 4, 6, 9})
                for (int64_t k : {1, 5, 8}) {
                    const bool n = (tr[0] & ~0x20) == 'N';
                    const int64_t kp = round4(k), s = am.wa * kp + 2;
                    source src(n ? rows : k, n ? k : rows, 1, 1, 5);
                    dest d(static_cast<size_t>((rows / am.wa + 2) * s));
                    std::vector<std::vector<double>> want{std::vector<double>(d.n, sentinel)};
                    expect_layout(layout(a_layout_of(am.wa), rows, kp, s), k, kp, want, [&](int64_t i, int64_t q, int) {
                        return n ? src.p[i + q * src.ld] : src.p[q + i * src.ld];
                    });
                    const qvr_int r = rows, kk = k, ld = src.ld, st = s;
                    double *bufs[1] = {d.p};
                    ASSERT_EQ(am.a(4096, tr, nullptr, nullptr, nullptr, &r, &kk, src.p, &ld, bufs, &st), 0);
                    ASSERT_TRUE(same_values<double>(d.p, want[0].data(), d.n))
                        << am.name << " " << tr << " rows=" << rows << " k=" << k;
                }
    });
}

// Complex slot 11 (request 4096 with a complex alpha, request 256 split into
// real, imaginary and sum) and complex slot 10 (request 256).
TEST(OlderDgemmAuxPack, ComplexSlivers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for_each_runnable(aux_members, [&](const aux_member &am) {
        for (const char *tr : {"N", "n", "T", "t", "C", "c", "x"})
            for (int64_t cols : {1, 3, 5, 7, 12, 13})
                for (int64_t k : {1, 5})
                    for (int variant = 0; variant < 5; ++variant) {
                        const char t = static_cast<char>(tr[0] & ~0x20);
                        const bool conj = t != 'N' && t != 'T';
                        // variant 0 .. 3: request 4096 with these alphas; 4: request 256.
                        const double alphas[4][2] = {{0.5, -1.25}, {1.0, 0.0}, {1.0, -0.0}, {1.0, nan}};
                        const int32_t request = variant < 4 ? 4096 : 256;
                        const double *alpha = alphas[variant < 4 ? variant : 0];
                        const int64_t kp = round4(k), w = am.b_layout == lay::ssse3_b || am.b_layout ==
                                                                                         lay::ssse3_sse41_b
                                                                              ? 4
                                                                              : 8;
                        const int64_t s = w * kp + 4;
                        // op(X) is k x cols complex: stored k x cols ("N") or cols x k.
                        const bool n = t == 'N';
                        source src(2 * (n ? k : cols), n ? cols : k, 2, 0, 9);
                        auto elem = [&](int64_t j, int64_t q, double &re, double &im) {
                            const double *p = n ? src.p + 2 * q + j * src.ld : src.p + 2 * j + q * src.ld;
                            re = p[0];
                            im = conj ? -p[1] : p[1];
                        };
                        const int nb = request == 4096 ? 2 : 3;
                        std::vector<dest> ds;
                        for (int b = 0; b < nb; ++b) ds.emplace_back(static_cast<size_t>((cols / w + 2) * s));
                        std::vector<std::vector<double>> want(nb, std::vector<double>(ds[0].n, sentinel));
                        expect_layout(layout(am.b_layout, cols, kp, s), k, kp, want,
                                      [&](int64_t j, int64_t q, int b) {
                                          double re, im;
                                          elem(j, q, re, im);
                                          if (request == 256) return b == 0 ? re : b == 1 ? im : re + im;
                                          const double ar = alpha[0], ai = alpha[1];
                                          if (ar == 1.0 && ai == 0.0) return b == 0 ? re : im;
                                          const double xr = re, xi = conj ? -im : im;
                                          if (!conj) return b == 0 ? ar * xr - ai * xi : ai * xr + ar * xi;
                                          return b == 0 ? ar * xr + ai * xi : ai * xr - ar * xi;
                                      });
                        const qvr_int c = cols, kk = k, ld = src.ld, st = s;
                        double *bufs[3] = {ds[0].p, ds[nb > 1 ? 1 : 0].p, ds[nb - 1].p};
                        const int32_t got = am.b(request, tr, nullptr, nullptr, nullptr, &kk, &c, src.p, &ld, bufs,
                                                 &st, alpha);
                        if (request == 256 && !am.split) {
                            ASSERT_EQ(got, 1) << am.name;
                            for (int b = 0; b < nb; ++b)
                                ASSERT_TRUE(same_values<double>(ds[b].p, std::vector<double>(ds[b].n, sentinel).data(),
                                                        ds[b].n));
                            continue;
                        }
                        ASSERT_EQ(got, 0) << am.name;
                        for (int b = 0; b < nb; ++b)
                            ASSERT_TRUE(same_values<double>(ds[b].p, want[b].data(), ds[b].n))
                                << am.name << " " << tr << " cols=" << cols << " k=" << k << " variant=" << variant
                                << " buffer " << b;
                    }
        // Slot 10, request 256: split parts of op(X) (rows x k complex).
        for (const char *tr : {"N", "T", "C"})
            for (int64_t rows : {3, 6}) {
                const char t = tr[0];
                const bool conj = t == 'C', n = t == 'N';
                const int64_t k = 5, kp = 8, s = 4 * kp + 2;
                source src(2 * (n ? rows : k), n ? k : rows, 1, 0, 3);
                std::vector<dest> ds;
                for (int b = 0; b < 3; ++b) ds.emplace_back(static_cast<size_t>((rows / 4 + 2) * s));
                std::vector<std::vector<double>> want(3, std::vector<double>(ds[0].n, sentinel));
                expect_layout(layout(lay::ssse3_a, rows, kp, s), k, kp, want, [&](int64_t i, int64_t q, int b) {
                    const double *p = n ? src.p + 2 * i + q * src.ld : src.p + 2 * q + i * src.ld;
                    const double re = p[0], im = conj ? -p[1] : p[1];
                    return b == 0 ? re : b == 1 ? im : re + im;
                });
                const qvr_int r = rows, kk = k, ld = src.ld, st = s;
                double *bufs[3] = {ds[0].p, ds[1].p, ds[2].p};
                const int32_t got = am.a(256, tr, nullptr, nullptr, nullptr, &r, &kk, src.p, &ld, bufs, &st);
                ASSERT_EQ(got, am.split ? 0 : 1) << am.name;
                for (int b = 0; b < 3; ++b)
                    ASSERT_TRUE(same_values<double>(ds[b].p, am.split ? want[b].data()
                                                              : std::vector<double>(ds[b].n, sentinel).data(),
                                            ds[b].n))
                        << am.name << " slot 10 request 256 " << tr << " rows=" << rows;
            }
    });
}

// Any other request code: 1, nothing written.
TEST(OlderDgemmAuxPack, OtherRequestsRefused) {
    for_each_runnable(aux_members, [&](const aux_member &am) {
        std::vector<double> x(64, 1.0), buf(256, sentinel), buf2(256, sentinel);
        double *bufs[3] = {buf.data(), buf2.data(), buf2.data()};
        const qvr_int r = 5, k = 5, ld = 8, st = 32;
        const double alpha[2] = {2.0, 0.0};
        for (int32_t req : {0, 100, 255, 4095, 4097}) {
            EXPECT_EQ(am.a(req, "N", nullptr, nullptr, nullptr, &r, &k, x.data(), &ld, bufs, &st), 1);
            EXPECT_EQ(am.b(req, "N", nullptr, nullptr, nullptr, &k, &r, x.data(), &ld, bufs, &st, alpha), 1);
        }
        EXPECT_TRUE(same_values<double>(buf.data(), std::vector<double>(256, sentinel).data(), 256)) << am.name;
        EXPECT_TRUE(same_values<double>(buf2.data(), std::vector<double>(256, sentinel).data(), 256)) << am.name;
    });
}

// ------------------------------------------------------- SGEMM panel copies

using scopy_fn = void (*)(const qvr_int *, const qvr_int *, const float *, const qvr_int *, const float *, float *);
struct scopy_member {
    const char *name, *tag;
    scopy_fn fn;
    bool a_side, copying;  // copying: the values of a step lie down one stored column
};
const scopy_member scopy_members[] = {
    {"sgemm_copy_a_n_alpha_avx", "avx", qvr::sgemm_copy_a_n_alpha_avx, true, true},
    {"sgemm_copy_a_t_alpha_avx", "avx", qvr::sgemm_copy_a_t_alpha_avx, true, false},
    {"sgemm_copy_b_n_alpha_avx", "avx", qvr::sgemm_copy_b_n_alpha_avx, false, false},
    {"sgemm_copy_b_t_alpha_avx", "avx", qvr::sgemm_copy_b_t_alpha_avx, false, true},
};

// Micro-panels of 24 then 16, 8, 4, 2, 1 rows (A) or 4 then 2, 1 columns (B),
// back to back, no padding; every value factor * source; nothing written past
// count * k floats, and the source is read only inside the block (NaN
// around it).
TEST(OlderSgemmCopy, PanelsOverSizesAndFactors) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for_each_runnable(scopy_members, [&](const scopy_member &cm) {
        int v = 0;
        for (int64_t count : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 24, 25, 30, 31, 47, 48, 49, 63})
            for (int64_t k : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33})
                for (float factor : {1.5f, 1.0f, 0.0f, nan}) {
                    ++v;
                    const int64_t pad = v % 3, shift = v % 4;
                    // Stored: count x k when the values of a step are contiguous, else k x count.
                    const int64_t rows = cm.copying ? count : k, cols = cm.copying ? k : count, ld = rows + pad;
                    const placement where = shift == 0   ? placement{placement::guard_after, 0}
                                            : shift == 1 ? placement{placement::guard_before, 0}
                                                         : placement{placement::shifted, shift};
                    gemm_array<float> store(ld * cols, where);
                    float *src = store.data();
                    for (int64_t i = 0; i < ld * cols; ++i) src[i] = nan;
                    for (int64_t j = 0; j < cols; ++j)
                        for (int64_t i = 0; i < rows; ++i) src[i + j * ld] = static_cast<float>((i * 7 + j * 3) % 11) - 4.5f;
                    src[0] = -std::numeric_limits<float>::infinity();
                    if (rows * cols > 1) src[1] = -0.0f;
                    auto elem = [&](int64_t p, int64_t l) { return cm.copying ? src[p + l * ld] : src[l + p * ld]; };
                    std::vector<float> want(static_cast<size_t>(count * k + 16), -777.0f), got = want;
                    int64_t p0 = 0;
                    const int64_t first = cm.a_side ? 24 : 4;
                    std::vector<int64_t> sizes;
                    for (int64_t r = count; r >= first; r -= first) sizes.push_back(first);
                    for (int64_t r = cm.a_side ? 16 : 2, rest = count % first; r >= 1; r /= 2)
                        if (rest >= r) {
                            sizes.push_back(r);
                            rest -= r;
                        }
                    for (int64_t R : sizes) {
                        for (int64_t l = 0; l < k; ++l)
                            for (int64_t i = 0; i < R; ++i)
                                want[static_cast<size_t>(p0 * k + l * R + i)] = factor * elem(p0 + i, l);
                        p0 += R;
                    }
                    ASSERT_EQ(p0, count);
                    const qvr_int kk = k, cc = count, lld = ld;
                    cm.fn(&kk, &cc, src, &lld, &factor, got.data());
                    ASSERT_TRUE(same_values<float>(got.data(), want.data(), got.size(), nan_rule::any))
                        << cm.name << " count=" << count << " k=" << k << " factor=" << factor;
                }
        // A count or depth of zero writes nothing.
        std::vector<float> src(16, 1.0f), got(16, -777.0f);
        const float one = 1.0f;
        const qvr_int z = 0, four = 4, ld = 4;
        cm.fn(&z, &four, src.data(), &ld, &one, got.data());
        cm.fn(&four, &z, src.data(), &ld, &one, got.data());
        EXPECT_TRUE(same_values<float>(got.data(), std::vector<float>(16, -777.0f).data(), 16)) << cm.name;
    });
}

}  // namespace
