// Blocking set-ups and workspace callbacks of the real level-3 families: the
// block sizes and packed descriptors a set-up writes for a problem, and where
// the workspace callbacks put the packed buffers in the block they obtain
// (boundaries, offsets, and panels that end inside the requested size).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "blas/level3/l3_block.h"
#include "blas/level3/l3_types.h"
#include "common/gemm_fixtures.h"
#include "common/members.h"

namespace {

using qvr::l3_block_ctx;
using qvr::l3_kernel_info;
using qvr::l3_matrix_desc;

struct family {
    const char* tag;
    const char* name;
    qvr::l3_blocking_setup_fn setup;
    qvr::l3_trsm_blocking_setup_fn trsm_setup;
    qvr::l3_ws_alloc_fn alloc, alloc_shared;
    qvr::l3_ws_carve_fn carve;
    qvr::l3_ws_free_fn free;
    qvr_int es, mr, nr;
    qvr_int a_offset, b_offset;
    bool many_core;
    int64_t path_tag;
    qvr::l3_elem_addr_fn address;
};

#define FAMILY_(p, tag, es, mr, nr, ao, bo, mc, pt, addr)                                                         \
    family {                                                                                                      \
        #tag, #p "l3_" #tag, qvr::p##l3_blocking_setup_##tag, qvr::p##l3_trsm_blocking_setup_##tag,               \
            qvr::p##l3_ws_alloc_##tag, qvr::p##l3_ws_alloc_shared_##tag, qvr::p##l3_ws_carve_##tag,               \
            qvr::p##l3_ws_free_##tag, es, mr, nr, ao, bo, mc, pt, addr                                            \
    }
const family families[] = {
    FAMILY_(d, avx512, 8, 24, 8, 1664, 768, false, 2, qvr::l3_packed_offset),
    FAMILY_(d, avx512m, 8, 8, 28, 128, 128, true, 3, qvr::l3_packed_offset_avx512m),
    FAMILY_(d, avx2, 8, 12, 4, 1664, 768, false, 1, qvr::l3_packed_offset),
    FAMILY_(s, avx512, 4, 48, 8, 1664, 768, false, 2, qvr::l3_packed_offset),
    FAMILY_(s, avx512m, 4, 16, 28, 128, 128, true, 3, qvr::l3_packed_offset_avx512m),
    FAMILY_(s, avx2, 4, 24, 4, 1664, 768, false, 1, qvr::l3_packed_offset),
};
#undef FAMILY_

l3_kernel_info info_of(const family& f, uint32_t kernel_type = 2, uint32_t ws_mode = 0, uint32_t use_4fmaps = 0) {
    l3_kernel_info info{};
    info.mode = 2;
    info.kernel_type = kernel_type;
    info.loop_order = 4;
    info.ws_mode = ws_mode;
    info.use_4fmaps = use_4fmaps;
    info.mr = f.mr;
    info.nr = f.nr;
    info.ku = 1;
    return info;
}

l3_matrix_desc sized(qvr_int rows, qvr_int cols) {
    l3_matrix_desc d{};
    d.rows = rows;
    d.cols = cols;
    return d;
}

// One row: a problem and the blocking the family must choose for it.
struct blocking_row {
    const char* family;
    int32_t side;  // -1 GEMM class, else TRSM class with this side
    uint32_t use_4fmaps;
    qvr_int m, n, k;
    qvr_int mb, nb, kb;
};

const blocking_row blocking_table[] = {
    // double, AVX-512 (mr 24, nr 8): K 384 | 385..767 halves | 768 on 384.
    {"dl3_avx512", -1, 0, 100, 100, 1, 120, 24, 128},
    {"dl3_avx512", -1, 0, 100, 100, 384, 120, 104, 384},
    {"dl3_avx512", -1, 0, 100, 100, 385, 120, 104, 192},
    {"dl3_avx512", -1, 0, 100, 100, 767, 120, 104, 383},
    {"dl3_avx512", -1, 0, 100, 100, 768, 120, 104, 384},
    {"dl3_avx512", -1, 0, 100, 100, 100000, 120, 104, 384},
    {"dl3_avx512", -1, 0, 5000, 1000, 48, 4992, 192, 128},
    {"dl3_avx512", -1, 0, 4993, 193, 47, 4992, 24, 128},
    {"dl3_avx512", -1, 0, 1, 1, 48, 24, 8, 128},
    {"dl3_avx512", 0, 0, 30, 1000, 40, 48, 144, 144},    // TRSM left: 128 on mr; N bounded by the K block
    {"dl3_avx512", 1, 0, 30, 1000, 40, 48, 128, 128},    // right: on nr
    {"dl3_avx512", 0, 0, 30, 1000, 100, 48, 192, 144},   // K >= 48: the N cap
    // double, many-core (mr 8, nr 28): 336 | 337..671 | 672 on 336.
    {"dl3_avx512m", -1, 0, 9, 100, 336, 16, 112, 336},
    {"dl3_avx512m", -1, 0, 9, 100, 337, 16, 112, 168},
    {"dl3_avx512m", -1, 0, 9, 100, 671, 16, 112, 335},
    {"dl3_avx512m", -1, 0, 9, 100, 672, 16, 112, 336},
    {"dl3_avx512m", -1, 0, 9, 1000, 47, 16, 28, 128},  // 24 rounded up to nr
    {"dl3_avx512m", -1, 0, 6000, 5, 100, 4992, 28, 128},
    // double, AVX2 (mr 12, nr 4): 256 | 257..383 | 384 on 192.
    {"dl3_avx2", -1, 0, 5000, 1000, 100, 5004, 192, 128},
    {"dl3_avx2", -1, 0, 4990, 1000, 256, 4992, 192, 256},
    {"dl3_avx2", -1, 0, 1, 1, 257, 12, 4, 128},
    {"dl3_avx2", -1, 0, 1, 1000, 383, 12, 192, 191},
    {"dl3_avx2", -1, 0, 1, 1000, 384, 12, 192, 192},
    {"dl3_avx2", -1, 0, 1, 1000, 47, 12, 24, 128},
    {"dl3_avx2", 1, 0, 1, 1000, 40, 12, 128, 128},
    // single, AVX-512 (mr 48, nr 8): caps 9984 and 384.
    {"sl3_avx512", -1, 0, 10000, 1000, 100, 9984, 384, 128},
    {"sl3_avx512", -1, 0, 49, 385, 767, 96, 384, 383},
    // single, many-core (mr 16, nr 28): the kernel-set flag moves C, the N cap
    // and rounds the K block to 4.
    {"sl3_avx512m", -1, 1, 10, 1000, 430, 16, 336, 216},
    {"sl3_avx512m", -1, 1, 10, 1000, 863, 16, 336, 432},
    {"sl3_avx512m", -1, 1, 10, 1000, 864, 16, 336, 432},
    {"sl3_avx512m", 0, 1, 10, 1000, 430, 16, 336, 224},
    {"sl3_avx512m", -1, 0, 10, 1000, 671, 16, 224, 335},
    {"sl3_avx512m", -1, 0, 10, 1000, 672, 16, 224, 336},
    {"sl3_avx512m", -1, 0, 9890, 1, 60, 9888, 28, 128},
    // single, AVX2 (mr 24, nr 4): caps 10000 and 384.
    {"sl3_avx2", -1, 0, 10001, 1000, 300, 10008, 384, 150},
    {"sl3_avx2", -1, 0, 23, 2, 1000, 24, 4, 192},
};

TEST(L3Blocking, SetUpsChooseTheFamilyBlocking) {
    qvr_test::for_each_runnable(families, [](const family& f) {
        for (const blocking_row& r : blocking_table) {
            if (std::string(r.family) != f.name) continue;
            const l3_kernel_info info = info_of(f, 2, 0, r.use_4fmaps);
            const l3_matrix_desc left = sized(r.m, r.k), right = sized(r.k, r.n);
            l3_block_ctx ctx;
            std::memset(&ctx, 0x5a, sizeof ctx);  // every field must be written
            if (r.side < 0)
                f.setup(&left, &right, &info, &ctx);
            else
                f.trsm_setup(r.side, &left, &right, &info, &ctx);
            const std::string what = std::string(f.name) + " side " + std::to_string(r.side) + " m=" +
                                     std::to_string(r.m) + " n=" + std::to_string(r.n) + " k=" + std::to_string(r.k);
            EXPECT_EQ(ctx.m_block, r.mb) << what;
            EXPECT_EQ(ctx.n_block, r.nb) << what;
            EXPECT_EQ(ctx.k_block, r.kb) << what;
            EXPECT_EQ(ctx.block, nullptr) << what;
            EXPECT_EQ(ctx.layout, uint32_t(qvr::l3_ws_a_and_b)) << what;
            EXPECT_EQ(ctx.a_offset, f.a_offset) << what;
            EXPECT_EQ(ctx.b_offset, f.b_offset) << what;
            EXPECT_EQ(ctx.a_align, 2097152) << what;
            EXPECT_EQ(ctx.b_align, 4096) << what;
            EXPECT_EQ(ctx.copies, 1) << what;
            EXPECT_EQ(ctx.alloc, f.alloc) << what;
            EXPECT_EQ(ctx.carve, nullptr) << what;
            EXPECT_EQ(ctx.free, f.free) << what;
            const struct {
                const l3_matrix_desc& d;
                qvr_int cols, width;
            } packed[] = {{ctx.packed_a, r.mb, f.mr}, {ctx.packed_b, r.nb, f.nr}};
            for (const auto& p : packed) {
                EXPECT_EQ(p.d.base, nullptr) << what;
                EXPECT_EQ(p.d.rows, r.kb) << what;
                EXPECT_EQ(p.d.cols, p.cols) << what;
                EXPECT_EQ(p.d.ld, p.width * r.kb) << what;
                EXPECT_EQ(p.d.row0, 1) << what;
                EXPECT_EQ(p.d.col0, p.width) << what;
                EXPECT_EQ(p.d.stored_rows, r.kb) << what;
                EXPECT_EQ(p.d.elem_size, f.es) << what;
                EXPECT_EQ(p.d.flags, uint32_t(qvr::l3_flag_packed)) << what;
                EXPECT_EQ(p.d.elem_addr, f.address) << what;
            }
        }
    });
}

// Kernel type 4 asks for packed B only; workspace mode 2 takes the shared
// callbacks (GEMM class only).
TEST(L3Blocking, KernelTypeAndWorkspaceModeChooseLayoutAndCallbacks) {
    qvr_test::for_each_runnable(families, [](const family& f) {
        const l3_matrix_desc left = sized(50, 60), right = sized(60, 70);
        l3_block_ctx ctx{};
        l3_kernel_info info = info_of(f, 4, 2);
        f.setup(&left, &right, &info, &ctx);
        EXPECT_EQ(ctx.layout, uint32_t(qvr::l3_ws_b_only)) << f.name;
        EXPECT_EQ(ctx.alloc, f.alloc_shared) << f.name;
        EXPECT_EQ(ctx.carve, f.carve) << f.name;
        f.trsm_setup(0, &left, &right, &info, &ctx);
        EXPECT_EQ(ctx.layout, uint32_t(qvr::l3_ws_b_only)) << f.name;
        EXPECT_EQ(ctx.alloc, f.alloc) << f.name;
        EXPECT_EQ(ctx.carve, nullptr) << f.name;
    });
}

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Requested bytes of each layout (the plain callback), from the sizes the
// workspace must cover: the buffers plus the largest distance the alignments
// and offsets can add.
int64_t plain_request(const family& f, const l3_block_ctx& c) {
    const int64_t a = c.m_block * c.k_block * f.es, b = c.k_block * c.n_block * f.es;
    switch (c.layout) {
    case 1: return a + 4194304 + f.a_offset;
    case 2: return b + 8192 + f.b_offset;
    case 3: return a + b + 4194304 + 8192 + f.a_offset + f.b_offset;
    case 4: return (b + 8192 + f.b_offset) * c.copies + 4194304;
    default: return 0;
    }
}

TEST(L3Workspace, PlainAllocationPlacesPanelsInsideTheBlock) {
    qvr_test::for_each_runnable(families, [](const family& f) {
        const struct {
            qvr_int m, n, k;
        } shapes[] = {{1, 1, 1}, {5000, 1000, 100000}, {333, 77, 500}};
        for (const auto& s : shapes)
            for (uint32_t layout : {1u, 2u, 3u, 4u}) {
                const l3_matrix_desc left = sized(s.m, s.k), right = sized(s.k, s.n);
                const l3_kernel_info info = info_of(f);
                l3_block_ctx ctx{};
                f.setup(&left, &right, &info, &ctx);
                ctx.layout = layout;
                if (layout == 4) ctx.copies = 3;
                const std::string what = std::string(f.name) + " layout " + std::to_string(layout) + " m=" +
                                         std::to_string(s.m);
                ASSERT_EQ(ctx.alloc(&ctx), 0u) << what;
                ASSERT_NE(ctx.block, nullptr) << what;
                const uintptr_t start = addr(ctx.block), end = start + uintptr_t(plain_request(f, ctx));
                const uintptr_t a = addr(ctx.packed_a.base), b = addr(ctx.packed_b.base);
                const uintptr_t a_len = uintptr_t(ctx.m_block * ctx.k_block * f.es);
                const uintptr_t b_len = uintptr_t(ctx.k_block * ctx.n_block * f.es);
                EXPECT_EQ(ctx.packed_a.base == nullptr, layout == 2 || layout == 4) << what;
                EXPECT_EQ(ctx.packed_b.base == nullptr, layout == 1) << what;
                if (ctx.packed_a.base) {
                    EXPECT_EQ(a % 128, 0u) << what;
                    EXPECT_GE(a, start) << what;
                    EXPECT_LE(a + a_len, end) << what;
                }
                if (ctx.packed_b.base) {
                    EXPECT_EQ(b % 128, 0u) << what;
                    EXPECT_GE(b, start) << what;
                    EXPECT_LE(b + b_len * uintptr_t(layout == 4 ? ctx.copies : 1), end) << what;
                }
                switch (layout) {
                case 1: EXPECT_EQ(a % 2097152, uintptr_t(f.a_offset)) << what; break;
                case 2: EXPECT_EQ(b % 4096, uintptr_t(f.b_offset)) << what; break;
                case 3:
                    if (f.many_core) {
                        EXPECT_EQ(b % 2097152, 128u) << what;
                        EXPECT_EQ(a % 4096, 128u) << what;
                    } else {
                        EXPECT_EQ(b % 4096, 768u) << what;
                        EXPECT_EQ(a % 2097152, 1664u) << what;
                    }
                    EXPECT_GE(a, b + b_len) << what;
                    break;
                case 4: EXPECT_EQ(b % 2097152, 0u) << what; break;
                }
                ctx.free(&ctx);
                EXPECT_EQ(ctx.block, nullptr) << what;
                ctx.free(&ctx);  // a second free finds null and does nothing
            }
    });
}

// Layouts a callback does not serve answer 1 and allocate nothing; a failed
// request answers 0 with a null block, which sends the driver to its fallback.
TEST(L3Workspace, UnservedLayoutsAndFailedRequests) {
    qvr_test::for_each_runnable(families, [](const family& f) {
        const l3_matrix_desc left = sized(40, 60), right = sized(60, 30);
        const l3_kernel_info info = info_of(f);
        l3_block_ctx ctx{};
        f.setup(&left, &right, &info, &ctx);
        for (uint32_t layout : {5u, 0u, 6u}) {
            ctx.layout = layout;
            EXPECT_EQ(f.alloc(&ctx), 1u) << f.name << " layout " << layout;
            EXPECT_EQ(ctx.block, nullptr) << f.name;
        }
        ctx.layout = 6;
        EXPECT_EQ(f.alloc_shared(&ctx), 1u) << f.name;
        EXPECT_EQ(ctx.block, nullptr) << f.name;

        qvr_test::work_buffer_failure failing;
        for (uint32_t layout : {1u, 2u, 3u, 4u}) {
            ctx.layout = layout;
            EXPECT_EQ(f.alloc(&ctx), 0u) << f.name << " layout " << layout;
            EXPECT_EQ(ctx.block, nullptr) << f.name;
        }
        ctx.layout = 2;
        ctx.header = nullptr;
        EXPECT_EQ(f.alloc_shared(&ctx), 0u) << f.name;
        EXPECT_EQ(ctx.block, nullptr) << f.name;
        EXPECT_EQ(ctx.header, nullptr) << f.name;  // no carve, no header
    });
}

// The shared route: one block carved with a header in front for layouts 1
// and 2; layout 3 gets no block; layouts 4 and 5 on 2 MiB boundaries.
TEST(L3Workspace, SharedAllocationCarvesAndDescribesTheBlock) {
    qvr_test::for_each_runnable(families, [](const family& f) {
        const l3_matrix_desc left = sized(300, 500), right = sized(500, 90);
        for (uint32_t layout : {1u, 2u, 3u, 4u, 5u}) {
            const l3_kernel_info info = info_of(f, 2, 2);
            l3_block_ctx ctx{};
            f.setup(&left, &right, &info, &ctx);
            ctx.layout = layout;
            const std::string what = std::string(f.name) + " layout " + std::to_string(layout);
            ASSERT_EQ(ctx.alloc(&ctx), 0u) << what;
            if (layout == 3) {
                EXPECT_EQ(ctx.block, nullptr) << what;
                EXPECT_EQ(ctx.packed_a.base, nullptr) << what;
                EXPECT_EQ(ctx.packed_b.base, nullptr) << what;
                continue;
            }
            ASSERT_NE(ctx.block, nullptr) << what;
            const uintptr_t start = addr(ctx.block);
            if (layout == 1 || layout == 2) {
                const int64_t* h = static_cast<const int64_t*>(ctx.header);
                ASSERT_EQ(ctx.header, ctx.block) << what;
                const char* panel = layout == 1 ? ctx.packed_a.base : ctx.packed_b.base;
                const int64_t offset = layout == 1 ? f.a_offset : f.b_offset;
                EXPECT_EQ(addr(panel) % 2097152, uintptr_t(offset)) << what;
                EXPECT_GE(addr(panel), start + 8192) << what;
                EXPECT_EQ(h[0] * f.es, int64_t(addr(panel) - start)) << what;
                EXPECT_EQ(h[1], ctx.m_block) << what;
                EXPECT_EQ(h[2], ctx.n_block) << what;
                EXPECT_EQ(h[3], ctx.k_block) << what;
                EXPECT_EQ(h[10], layout == 1 ? 0 : 1) << what;
                EXPECT_EQ(h[11], -1) << what;
                EXPECT_EQ(h[20], f.path_tag) << what;
                // The panel ends inside the request: 6 MiB plus the offset
                // beyond the panel itself.
                const int64_t len = layout == 1 ? ctx.m_block * ctx.k_block * f.es : ctx.k_block * ctx.n_block * f.es;
                EXPECT_LE(addr(panel) + uintptr_t(len), start + uintptr_t(len + 6291456 + offset)) << what;
            } else {
                const char* panel = layout == 4 ? ctx.packed_b.base : ctx.packed_a.base;
                EXPECT_EQ(addr(panel) % 2097152, 0u) << what;
                EXPECT_EQ(layout == 4 ? ctx.b_align : ctx.a_align, 4096) << what;
            }
            ctx.free(&ctx);
            EXPECT_EQ(ctx.block, nullptr) << what;
        }
    });
}

// The carve installs a block the caller got, whatever the layout, and says 1
// for a layout outside 1..5.
TEST(L3Workspace, CarveInstallsTheGivenBlock) {
    qvr_test::for_each_runnable(families, [](const family& f) {
        std::vector<char> buffer(3 * 2097152 + 8192 + 4096);
        const l3_matrix_desc left = sized(10, 20), right = sized(20, 10);
        const l3_kernel_info info = info_of(f);
        l3_block_ctx ctx{};
        f.setup(&left, &right, &info, &ctx);
        ctx.layout = 3;
        ctx.packed_a.base = ctx.packed_b.base = buffer.data();
        EXPECT_EQ(f.carve(buffer.data(), &ctx), 0u) << f.name;
        EXPECT_EQ(ctx.block, buffer.data()) << f.name;
        EXPECT_EQ(ctx.packed_a.base, nullptr) << f.name;
        EXPECT_EQ(ctx.packed_b.base, nullptr) << f.name;
        ctx.block = nullptr;
        ctx.layout = 9;
        EXPECT_EQ(f.carve(buffer.data(), &ctx), 1u) << f.name;
        EXPECT_EQ(ctx.block, buffer.data()) << f.name;
        ctx.layout = 2;
        EXPECT_EQ(f.carve(buffer.data(), &ctx), 0u) << f.name;
        EXPECT_EQ(ctx.header, buffer.data()) << f.name;
        EXPECT_EQ(addr(ctx.packed_b.base) % 2097152, uintptr_t(f.b_offset)) << f.name;
        EXPECT_EQ(reinterpret_cast<const int64_t*>(buffer.data())[0] * f.es, ctx.packed_b.base - buffer.data())
            << f.name;
    });
}

TEST(L3PackedOffset, ManyCoreRoutineComputesThePanelAddress) {
    alignas(64) static char base[4096];
    l3_matrix_desc d{};
    d.base = base;
    d.rows = 10;
    d.row0 = 4;
    d.col0 = 8;
    d.elem_size = 4;
    EXPECT_EQ(qvr::l3_packed_offset_avx512m(3, 16, &d), base + 864);
    EXPECT_EQ(qvr::l3_packed_offset_avx512m(0, 0, &d), base);
    const struct {
        qvr_int rows, row0, col0, es;
    } shapes[] = {{10, 4, 8, 4}, {128, 1, 24, 8}, {7, 3, 28, 8}, {1, 1, 48, 4}};
    for (const auto& s : shapes) {
        d.rows = s.rows;
        d.row0 = s.row0;
        d.col0 = s.col0;
        d.elem_size = s.es;
        for (qvr_int i = 0; i < 5; ++i)
            for (qvr_int j = 0; j < 40; j += 3)
                EXPECT_EQ(qvr::l3_packed_offset_avx512m(i, j, &d), qvr::l3_packed_offset(i, j, &d))
                    << s.rows << " " << s.row0 << " (" << i << "," << j << ")";
    }
}

}  // namespace
