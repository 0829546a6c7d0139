// The family-10h SGEMM sub-driver: which processors the baseline and
// reproducible-mode SGEMM drivers hand a call to it on, its result against a
// model composed over its K blocks, the scalars, the placement of the arrays
// and a missing workspace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "blas/level3/gemm_baseline.h"
#include "blas/level3/gemm_road.h"
#include "blas/level3/level3_dispatch.h"
#include "blas/level3/sgemm_family10h.h"
#include "blas/level3/sgemm_fma4.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "dispatch/dispatch_fixture.h"
#include "service/work_buffers.h"

namespace {

using namespace qvr_test;
using fn_t = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *, const float *,
                      const float *, const qvr_int *, const float *, const qvr_int *, const float *, float *,
                      const qvr_int *);

struct member {
    const char *tag;
    fn_t sub_driver, unpacked, entry;
};
const member members[2] = {
    {"sse2", qvr::sgemm_family10h_sse2, qvr::sgemm_unpacked_sse2, qvr::sgemm_sse2},
    {"cnr", qvr::sgemm_family10h_cnr, qvr::sgemm_unpacked_cnr, qvr::sgemm_cnr},
};

void call(fn_t fn, const gemm_args<float> &g) {
    const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb, ldc = g.ldc;
    fn(&g.transa, &g.transb, &m, &n, &k, &g.alpha, g.a, &lda, g.b, &ldb, &g.beta, g.c, &ldc);
}

// The blocked road: C scaled first, then each K block of kb steps (the last
// one shorter) adds its ascending sum from +0 of fl(fl(alpha a) b).
void blocked_model(const gemm_args<float> &g, int64_t kb) {
    model_gemm(g, [&](const gemm_elem<float> &e, float c) {
        c = beta_step(c, e.beta());
        if (e.alpha() == 0.0f) return c;
        for (const k_block blk : k_blocks_forward(e.k(), kb)) c = e.sum(alpha_into_a, blk) + c;
        return c;
    });
}

// The unpacked road: the path's unpacked SGEMM with beta 1 on the C that the
// scaling left (alpha zero stops after the scaling). The baseline member's
// sums depend on where C lies modulo 16 bytes, so it runs on a copy placed
// like the real C (`placed_like`).
void unpacked_model(const member &mb, gemm_args<float> g, const float *placed_like) {
    const float beta = g.beta;
    for (int64_t j = 0; j < g.n; ++j)
        for (int64_t i = 0; i < g.m; ++i) g.c_at(i, j) = beta_step(g.c_at(i, j), beta);
    if (g.alpha == 0.0f) return;
    const int64_t count = g.ldc * (g.n - 1) + g.m;  // C's footprint
    std::vector<float> room(count + 16);
    const uintptr_t want = reinterpret_cast<uintptr_t>(placed_like) & 15;
    float *copy = room.data();
    while ((reinterpret_cast<uintptr_t>(copy) & 15) != want) ++copy;
    std::memcpy(copy, g.c, sizeof(float) * count);
    float *model_c = g.c;
    g.c = copy;
    g.beta = 1.0f;
    call(mb.unpacked, g);
    std::memcpy(model_c, copy, sizeof(float) * count);
}

gemm_shape shape(char ta, char tb, int64_t m, int64_t n, int64_t k, int variant) {
    gemm_shape s;
    s.transa = ta;
    s.transb = tb;
    s.m = m;
    s.n = n;
    s.k = k;
    s.pad_a = variant;
    s.pad_b = variant + 1;
    s.pad_c = variant % 2;
    if (variant % 2 == 0) {
        s.place_a = {placement::guard_before, 0};
        s.place_b = {placement::guard_after, 0};
        s.place_c = {placement::guard_after, 0};
    } else {
        s.place_a = {placement::shifted, 1};
        s.place_b = {placement::guard_before, 0};
        s.place_c = {placement::shifted, 3};
    }
    return s;
}

struct blocked_case {
    int64_t m, n, k, kb;  // kb: the K block the sub-driver must use
};

// Shapes around the blocking edges: one 8-row panel with zero rows, no full B
// panel, K blocks padded with zero steps; M blocks of 256 (m = 257, 300); N
// blocks of 512 (n = 513); every rule of the K block.
const blocked_case blocked_cases[] = {
    {5, 3, 3, 128},    {8, 4, 4, 128},     {9, 7, 6, 128},     {16, 8, 128, 128}, {17, 9, 255, 256},
    {9, 6, 256, 256},  {9, 5, 257, 128},   {7, 5, 265, 132},   {6, 5, 300, 152},  {5, 4, 511, 256},
    {5, 3, 512, 256},  {5, 3, 1000, 256},  {257, 5, 9, 128},   {300, 6, 7, 128},  {12, 513, 5, 128},
    {11, 515, 3, 128},
};

const char transposes[][2] = {{'N', 'N'}, {'N', 'T'}, {'T', 'N'}, {'T', 'T'}, {'n', 'c'}, {'C', 'n'}, {'x', 't'}};

TEST(SgemmFamily10h, BlockedRoadMatchesModelOverKBlocks) {
    int turn = 0;
    for (const blocked_case &bc : blocked_cases)
        for (const auto &tr : transposes) {
            const bool big = bc.m * bc.n * bc.k > 20000;
            if (big && (tr[0] == 'n' || tr[0] == 'C' || tr[0] == 'x')) continue;
            for (const member &mb : members) {
                const int place = turn++ % 4;
                gemm_operands<float> op(shape(tr[0], tr[1], bc.m, bc.n, bc.k, place), turn);
                const float alpha = turn % 3 == 0 ? 1.0f : -0.75f, beta = turn % 2 == 0 ? 0.5f : 1.0f;
                call(mb.sub_driver, op.args(alpha, beta));
                blocked_model(op.model_args(alpha, beta), bc.kb);
                EXPECT_TRUE(op.matches_model()) << mb.tag << " " << gemm_shape_name(op.shape());
                EXPECT_TRUE(op.padding_untouched()) << mb.tag << " " << gemm_shape_name(op.shape());
            }
        }
}

// m <= 4, n <= 2 or k <= 2 (k = 0 too) take the path's unpacked SGEMM with
// beta 1 after the scaling.
TEST(SgemmFamily10h, SmallProblemsTakeTheUnpackedRoad) {
    const int64_t sizes[][3] = {{4, 3, 3}, {5, 2, 3}, {5, 3, 2}, {6, 4, 0}, {1, 1, 1}, {3, 40, 50}, {40, 1, 50}};
    int turn = 0;
    for (const auto &z : sizes)
        for (const auto &tr : transposes)
            for (const member &mb : members) {
                const int place = turn++ % 4;
                gemm_operands<float> op(shape(tr[0], tr[1], z[0], z[1], z[2], place), turn);
                call(mb.sub_driver, op.args(0.5f, -2.0f));
                unpacked_model(mb, op.model_args(0.5f, -2.0f), op.c());
                EXPECT_TRUE(op.matches_model()) << mb.tag << " " << gemm_shape_name(op.shape());
                EXPECT_TRUE(op.padding_untouched()) << mb.tag << " " << gemm_shape_name(op.shape());
            }
}

// Scalars whose outcome they decide alone (beta 0 over NaN and Inf in C,
// NaN alpha or beta, alpha 0), on both roads.
TEST(SgemmFamily10h, SpecialScalars) {
    const int64_t sizes[][3] = {{13, 7, 9}, {4, 5, 6}};
    for (const auto &z : sizes)
        for (const member &mb : members)
            for (const auto &sc : gemm_special_cases<float>()) {
                gemm_operands<float> op(shape('N', 'T', z[0], z[1], z[2], 0), 7);
                if (sc.poison_c) op.poison_c();
                call(mb.sub_driver, op.args(sc.alpha, sc.beta));
                EXPECT_TRUE(special_invariant(sc, op.initial_c(), op.c(), z[0], z[1], op.ldc()))
                    << mb.tag << " " << sc.name << " m " << z[0];
                if (z[0] > 4)
                    blocked_model(op.model_args(sc.alpha, sc.beta), 128);
                else
                    unpacked_model(mb, op.model_args(sc.alpha, sc.beta), op.c());
                EXPECT_TRUE(op.matches_model()) << mb.tag << " " << sc.name;
                EXPECT_TRUE(op.padding_untouched()) << mb.tag << " " << sc.name;
            }
}

// On the blocked road both members give the same bits, wherever the arrays lie.
TEST(SgemmFamily10h, BlockedRoadIgnoresPlacementAndPath) {
    std::vector<float> first;
    for (int variant = 0; variant < 4; ++variant)
        for (const member &mb : members) {
            gemm_operands<float> op(shape('T', 'N', 21, 11, 37, variant), 5);
            call(mb.sub_driver, op.args(1.5f, -0.5f));
            std::vector<float> got;
            for (int64_t j = 0; j < 11; ++j)
                for (int64_t i = 0; i < 21; ++i) got.push_back(op.c()[i + j * op.ldc()]);
            if (first.empty())
                first = got;
            else
                EXPECT_TRUE(same_bits(got.data(), first.data(), 21, 11, 21, 21)) << mb.tag << " " << variant;
        }
}

// Without a workspace the result is the path's unpacked SGEMM on the scaled
// C with beta 1; nothing is printed.
TEST(SgemmFamily10h, MissingWorkspaceFallsBackToUnpacked) {
    int turn = 0;
    for (const auto &tr : transposes)
        for (const member &mb : members) {
            const int place = turn++ % 4;
            gemm_operands<float> op(shape(tr[0], tr[1], 19, 9, 23, place), turn);
            ::testing::internal::CaptureStderr();
            ::testing::internal::CaptureStdout();
            {
                work_buffer_failure fail;
                call(mb.sub_driver, op.args(-1.25f, 0.0f));
            }
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            unpacked_model(mb, op.model_args(-1.25f, 0.0f), op.c());
            EXPECT_TRUE(op.matches_model()) << mb.tag << " " << gemm_shape_name(op.shape());
            EXPECT_TRUE(op.padding_untouched()) << mb.tag;
        }
}

// B values are copied as bits (NaN payloads, signed zeros) into doubled full
// panels and a narrow panel, the padded steps hold +0.
TEST(SgemmFamily10h, PackedBKeepsBitsAndPadsWithZeros) {
    const qvr_int kk = 3, nn = 6, ldb = 4, stride = 64;
    std::vector<float> b(ldb * nn);
    for (size_t q = 0; q < b.size(); ++q) b[q] = static_cast<float>(q) + 0.25f;
    uint32_t payload = 0x7fc01234u;
    std::memcpy(&b[1 + 4 * ldb], &payload, 4);
    b[2] = -0.0f;
    for (const member &mb : members) {
        std::vector<float> dst(stride * 2, 99.0f);
        (mb.sub_driver == qvr::sgemm_family10h_sse2 ? qvr::sgemm_family10h_pack_b_n_sse2
                                                     : qvr::sgemm_family10h_pack_b_n_cnr)(&kk, &nn, b.data(), &ldb,
                                                                                          dst.data(), &stride, nullptr);
        for (qvr_int l = 0; l < 4; ++l) {
            for (qvr_int c = 0; c < 4; ++c)
                for (int twice = 0; twice < 2; ++twice) {
                    const float want = l < kk ? b[l + c * ldb] : 0.0f;
                    EXPECT_EQ(std::memcmp(&dst[8 * l + 2 * c + twice], &want, 4), 0) << mb.tag << l << c;
                }
            for (qvr_int c = 0; c < 2; ++c) {
                const float want = l < kk ? b[l + (4 + c) * ldb] : 0.0f;
                EXPECT_EQ(std::memcmp(&dst[stride + 2 * l + c], &want, 4), 0) << mb.tag << l << c;
            }
        }
        EXPECT_EQ(dst[stride + 8], 99.0f) << "past the narrow panel";
    }
}

// The workspace areas: A and B on 4096-byte boundaries, the scratch 128 bytes
// past the A area's end rounded to 128, B far enough past the scratch, and
// everything inside the block.
TEST(SgemmFamily10h, WorkspaceLayout) {
    const qvr_int sizes[][3] = {{8, 4, 128}, {256, 512, 256}, {16, 7, 132}};
    for (const auto &z : sizes) {
        void *block;
        float *a, *b, *s;
        qvr::sgemm_family10h_workspace_cnr(&z[0], &z[1], &z[2], &block, &a, &b, &s);
        ASSERT_NE(block, nullptr);
        const uintptr_t p = reinterpret_cast<uintptr_t>(block), pa = reinterpret_cast<uintptr_t>(a),
                        pb = reinterpret_cast<uintptr_t>(b), ps = reinterpret_cast<uintptr_t>(s);
        const uintptr_t size = (4 * z[0] + 8 * z[1] + 64) * z[2] + 21760;
        EXPECT_EQ(pa % 4096, 0u);
        EXPECT_LT(pa - p, 4096u);
        const uintptr_t e = (pa + 4 * z[0] * z[2] + 127) / 128 * 128;
        EXPECT_EQ(ps, e + 128);
        EXPECT_EQ(pb % 4096, 0u);
        EXPECT_GE(pb, e + 64 * z[2] + 640);
        EXPECT_LT(pb, e + 64 * z[2] + 640 + 4096);
        // The B area holds 8 kb ceil(nb / 4) floats, then room for reads ahead.
        EXPECT_LE(pb + 4 * 8 * z[2] * ((z[1] + 3) / 4) + 64, p + size);
        qvr::qvr_buffer_free(block);
    }
    // A zero size leaves its area out: the bytes asked for (seen as room
    // the areas fit in) and which outputs are set.
    struct zero_row {
        qvr_int mb, nb, kb;
        bool a, b;
    };
    const zero_row rows[] = {{8, 4, 0, false, false}, {16, 0, 128, true, false}, {0, 8, 128, false, true},
                             {0, 0, 128, false, false}};
    for (const zero_row &r : rows) {
        void *block;
        float *const kept = reinterpret_cast<float *>(uintptr_t(64));
        float *a = kept, *b = kept, *s;
        qvr::sgemm_family10h_workspace_sse2(&r.mb, &r.nb, &r.kb, &block, &a, &b, &s);
        ASSERT_NE(block, nullptr);
        const uintptr_t p = reinterpret_cast<uintptr_t>(block);
        const uintptr_t start = r.a ? (p + 4095) / 4096 * 4096 : p;
        const uintptr_t e = (start + 4 * r.mb * r.kb + 127) / 128 * 128;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s), e + 128) << r.mb << " " << r.nb << " " << r.kb;
        EXPECT_EQ(a == kept, !r.a);
        if (r.a) EXPECT_EQ(reinterpret_cast<uintptr_t>(a), start);
        EXPECT_EQ(b == kept, !r.b);
        if (r.b) EXPECT_EQ(reinterpret_cast<uintptr_t>(b), (e + 64 * r.kb + 640 + 4095) / 4096 * 4096);
        qvr::qvr_buffer_free(block);
    }
    {
        work_buffer_failure fail;
        void *block = &fail;
        float *a, *b, *s = nullptr;
        qvr::sgemm_family10h_workspace_sse2(&sizes[0][0], &sizes[0][1], &sizes[0][2], &block, &a, &b, &s);
        EXPECT_EQ(block, nullptr);
    }
}

// Roads taken by the two drivers, seen through the road seam.
std::vector<int32_t> g_roads;
void record_road(int32_t road) { g_roads.push_back(road); }

class SgemmFamily10hRoad : public DispatchStateTest {
protected:
    void SetUp() override {
        DispatchStateTest::SetUp();
        g_roads.clear();
        __atomic_store_n(&qvr::gemm_road_seam, &record_road, __ATOMIC_RELAXED);
    }
    void TearDown() override {
        __atomic_store_n(&qvr::gemm_road_seam, static_cast<qvr::gemm_road_observer>(nullptr), __ATOMIC_RELAXED);
        DispatchStateTest::TearDown();
    }
};

TEST_F(SgemmFamily10hRoad, ProcessorsChooseTheSubDriver) {
    const char *const other = "AuthenticAMD";
    const int32_t none = 0;
    struct row {
        const char *name;
        scripted_cpu cpu;
        const char *cbwr;
        int32_t sse2_road, cnr_road;
    };
    scripted_cpu f10h = make_cpu(cpu_kind::sse42, other);
    f10h.family = 0x10;
    scripted_cpu fma4 = make_cpu(cpu_kind::avx, other);
    fma4.family = 0x15;
    fma4.ext1_ecx |= cpu_bits::ext_fma4;
    fma4.leaf1_ecx |= cpu_bits::ecx_fma;  // every FMA4 generation after the first
    scripted_cpu own = make_cpu(cpu_kind::sse42);
    own.family = 0x10;
    scripted_cpu third = make_cpu(cpu_kind::sse42, "CentaurHauls");
    third.family = 0x10;
    const row rows[] = {
        {"family 10h", f10h, nullptr, qvr::gemm_road_family10h, qvr::gemm_road_family10h},
        {"family 10h AUTO", f10h, "AUTO", qvr::gemm_road_family10h, qvr::gemm_road_family10h},
        {"family 10h COMPATIBLE", f10h, "COMPATIBLE", none, none},
        {"FMA4", fma4, nullptr, qvr::gemm_road_fma4, none},
        {"FMA4 AUTO", fma4, "AUTO", qvr::gemm_road_fma4, none},
        {"FMA4 COMPATIBLE", fma4, "COMPATIBLE", none, none},
        {"own vendor", own, nullptr, none, none},
        {"third vendor", third, nullptr, none, none},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        use(r.cpu, {r.cbwr ? std::optional<std::string>(r.cbwr) : std::nullopt, {}, {}});
        for (const member &mb : members) {
            const int32_t want = mb.sub_driver == qvr::sgemm_family10h_sse2 ? r.sse2_road : r.cnr_road;
            // The FMA4 driver runs its fused products with FMA instructions.
            if (want == qvr::gemm_road_fma4 && !__builtin_cpu_supports("fma")) continue;
            const fn_t driver = want == qvr::gemm_road_fma4 ? qvr::sgemm_fma4_sse2 : mb.sub_driver;
            gemm_operands<float> op(shape('N', 'N', 9, 5, 7, 0), 3);
            g_roads.clear();
            call(mb.entry, op.args(0.0f, 2.0f));  // alpha 0: the sub-driver is chosen first
            ASSERT_EQ(g_roads.size(), want == none ? 0u : 1u) << mb.tag;
            if (want != none) {
                EXPECT_EQ(g_roads[0], want) << mb.tag;
                // The whole call goes there with its arguments unchanged.
                gemm_operands<float> again(shape('T', 'N', 30, 6, 9, 1), 4);
                call(mb.entry, again.args(0.75f, 2.0f));
                call(driver, again.model_args(0.75f, 2.0f));
                EXPECT_TRUE(again.matches_model()) << mb.tag;
            }
            // An empty product never takes the road.
            g_roads.clear();
            gemm_args<float> g = op.args(1.0f, 1.0f);
            g.m = 0;
            call(mb.entry, g);
            EXPECT_TRUE(g_roads.empty()) << mb.tag;
        }
    }
}

}  // namespace
