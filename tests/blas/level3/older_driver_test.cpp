// The blocked drivers of the older kernel-set GEMM framework (avx, sse42 and
// ssse3 paths) over every kernel set: each partition code its set supports
// against a model composed over the K blocks, the codes it does not know, the
// roads for a missing workspace and for small sizes; and the sets' block
// sizes, workspace and template choice.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "blas/level3/older_kernels.h"
#include "blas/level3/older_members.h"
#include "common/cpu_paths.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "common/members.h"
#include "dispatch/dispatch_fixture.h"
#include "service/work_buffers.h"

namespace {

using qvr_test::gemm_args;

template <class T>
using driver_fn = std::function<int64_t(const char*, const char*, const qvr_int*, const qvr_int*, const qvr_int*,
                                        const T*, const T*, const qvr_int*, const T*, const qvr_int*, const T*, T*,
                                        const qvr_int*, int32_t, qvr::l3_kernel_set<T>*)>;
template <class T>
using gemm_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const qvr_int*, const T*,
                         const T*, const qvr_int*, const T*, const qvr_int*, const T*, T*, const qvr_int*);
template <class T>
using scale_fn = void (*)(const qvr_int*, const qvr_int*, const T*, T*, const qvr_int*);

// One kernel set with the driver, unpacked kernel and C scaling of its path.
template <class T>
struct set_case {
    const char* tag;   // the path
    const char* name;  // the set
    const qvr::l3_kernel_set_template<T>* tpl;
    int32_t index;
    driver_fn<T> driver;
    gemm_fn<T> unpacked;
    scale_fn<T> scale;
};

// A cleared record with template `tpl` loaded, as the path's init does.
template <class T>
qvr::l3_kernel_set<T> loaded(const set_case<T>& s) {
    qvr::l3_kernel_set<T> ks;
    std::memset(&ks, 0x5a, sizeof ks);
    qvr::l3_kernel_set_reset_sse42(&ks);
    const auto& t = *s.tpl;
    ks.template_index = s.index;
    ks.mr = t.mr, ks.nr = t.nr, ks.ku = t.ku;
    ks.min_m = t.min_m, ks.min_n = t.min_n, ks.min_k = t.min_k;
    ks.scratch_strips = t.scratch_strips;
    ks.partition_mask = t.partition_mask;
    ks.block_sizes = t.block_sizes;
    ks.workspace_size = t.workspace_size;
    ks.workspace_alloc = t.workspace_alloc;
    ks.pack_a_n = t.pack_a_n, ks.pack_a_t = t.pack_a_t, ks.pack_a_c = t.pack_a_c;
    ks.pack_b_n = t.pack_b_n, ks.pack_b_t = t.pack_b_t, ks.pack_b_c = t.pack_b_c;
    ks.kernel = t.kernel;
    ks.aux_pack = t.aux_pack;
    ks.aux_pack_complex = t.aux_pack_complex;
    return ks;
}

#define QVR_DRIVER_(fn)                                                                                        \
    [](const char* ta, const char* tb, const qvr_int* m, const qvr_int* n, const qvr_int* k, const auto* al,   \
       const auto* a, const qvr_int* lda, const auto* b, const qvr_int* ldb, const auto* be, auto* c,           \
       const qvr_int* ldc, int32_t p, auto* ks) -> int64_t {                                                   \
        return qvr::fn(ta, tb, m, n, k, al, a, lda, b, ldb, be, c, ldc, p, ks);                               \
    }

std::vector<set_case<double>> double_sets() {
    return {
        {"avx", "dgemm avx", &qvr::dgemm_template_avx, 0, QVR_DRIVER_(dgemm_blocked_avx), qvr::dgemm_unpacked_avx,
         qvr::dgemm_scale_c_avx},
        {"sse42", "dgemm sse42 0", &qvr::dgemm_templates_sse42[0], 0, QVR_DRIVER_(dgemm_blocked_sse42),
         qvr::dgemm_unpacked_sse42, qvr::dgemm_scale_c_sse42},
        {"sse42", "dgemm sse42 1", &qvr::dgemm_templates_sse42[1], 1, QVR_DRIVER_(dgemm_blocked_sse42),
         qvr::dgemm_unpacked_sse42, qvr::dgemm_scale_c_sse42},
        {"ssse3", "dgemm ssse3 0", &qvr::dgemm_templates_ssse3[0], 0, QVR_DRIVER_(dgemm_blocked_ssse3),
         qvr::dgemm_unpacked_ssse3, qvr::dgemm_scale_c_ssse3},
        {"ssse3", "dgemm ssse3 1", &qvr::dgemm_templates_ssse3[1], 1, QVR_DRIVER_(dgemm_blocked_ssse3),
         qvr::dgemm_unpacked_ssse3, qvr::dgemm_scale_c_ssse3},
    };
}
std::vector<set_case<float>> float_sets() {
    return {
        {"avx", "sgemm avx", &qvr::sgemm_template_avx, 0, QVR_DRIVER_(sgemm_blocked_avx), qvr::sgemm_unpacked_avx,
         qvr::sgemm_scale_c_avx},
        {"sse42", "sgemm sse42", &qvr::sgemm_template_sse42, 0, QVR_DRIVER_(sgemm_blocked_sse42),
         qvr::sgemm_unpacked_sse42, qvr::sgemm_scale_c_sse42},
        {"ssse3", "sgemm ssse3 0", &qvr::sgemm_templates_ssse3[0], 0, QVR_DRIVER_(sgemm_blocked_ssse3),
         qvr::sgemm_unpacked_ssse3, qvr::sgemm_scale_c_ssse3},
        {"ssse3", "sgemm ssse3 1", &qvr::sgemm_templates_ssse3[1], 1, QVR_DRIVER_(sgemm_blocked_ssse3),
         qvr::sgemm_unpacked_ssse3, qvr::sgemm_scale_c_ssse3},
    };
}
#undef QVR_DRIVER_

struct double_kind {
    using T = double;
    static constexpr const char* name = "d";
    static std::vector<set_case<double>> sets() { return double_sets(); }
};
struct float_kind {
    using T = float;
    static constexpr const char* name = "s";
    static std::vector<set_case<float>> sets() { return float_sets(); }
};

const int32_t all_codes[] = {2, 4, 8, 16, 32, 64, 128, 256};

bool keeps_zero(int32_t code) { return code == 2 || code == 8 || code == 128; }
bool caller_packs(int32_t code) { return code == 8 || code == 16 || code == 32 || code == 64; }

// A shape with block sizes preset into the record (0: the chooser picks).
struct blocked_shape {
    int64_t m, n, k, mb, nb, kb;
};

// An aligned scratch array (the packed layouts of some sets want 16 bytes).
template <class T>
struct aligned_buf {
    explicit aligned_buf(size_t count) : p(static_cast<T*>(std::aligned_alloc(64, (count * sizeof(T) + 63) / 64 * 64))) {}
    ~aligned_buf() { std::free(p); }
    aligned_buf(const aligned_buf&) = delete;
    aligned_buf& operator=(const aligned_buf&) = delete;
    T* p;
};

// C as the driver leaves it, composed over the K blocks of kb in increasing k:
// per element the beta step of the code (kept: beta other than 0 and 1
// multiplies first and 0 makes the first K block store; folded: beta_step
// first; code 64: beta 0 stores), then one contribution per K block, c = s
// (first block, storing) or c + s. A block's s is what the set's kernel
// routine stores for the block with beta 0, on operands packed afresh by the
// set's packers (alpha in A) in tiles of mb rows and nb columns (the whole of
// m for the codes whose kernel call takes every row, the whole of n for
// those that take every column), B read in place for the codes of kernel
// mode 3. So the model fixes the K blocks, the beta and alpha handling and
// the operands each kernel call sees; the kernel's own order of operations
// is its own (checked with the kernels).
template <class T>
void model(const qvr::l3_kernel_set<T>& ks, const gemm_args<T>& g, int32_t code) {
    const int64_t m = g.m, n = g.n, k = g.k, kb = ks.kb;
    const bool mode3 = code == 4 || code == 16;
    const int64_t mt = (code == 8 || code == 16 || code == 64) ? m : ks.mb;
    const int64_t nt = (code == 32 || code == 64) ? n : ks.nb;
    const int64_t kp_max = (std::min(k, kb) + ks.ku - 1) / ks.ku * ks.ku;
    aligned_buf<T> pa(size_t(ks.mr * kp_max * (mt / ks.mr + 2)));
    aligned_buf<T> pb(size_t(ks.nr * kp_max * (nt / ks.nr + 2)));
    aligned_buf<T> scratch(size_t(kp_max * ks.nr * 16 + 4096));
    std::vector<T> sum(size_t(m * n));
    const T one = T(1), zero = T(0);
    bool first = true;
    for (auto blk : qvr_test::k_blocks_forward(k, kb)) {
        const qvr_int kblk = blk.len, kr = (kblk + ks.ku - 1) / ks.ku * ks.ku;
        const qvr_int sa = ks.mr * kr, sb = ks.nr * kr, ldb = g.ldb, lda = g.lda, lds = m;
        for (int64_t j0 = 0; j0 < n; j0 += nt)
            for (int64_t i0 = 0; i0 < m; i0 += mt) {
                const qvr_int mb = std::min(mt, m - i0), nb = std::min(nt, n - j0);
                const T* a0 = g.a_trans() ? g.a + blk.k0 + i0 * g.lda : g.a + i0 + blk.k0 * g.lda;
                const T* b0 = g.b_trans() ? g.b + j0 + blk.k0 * g.ldb : g.b + blk.k0 + j0 * g.ldb;
                (g.a_trans() ? ks.pack_a_t : ks.pack_a_n)(&mb, &kblk, a0, &lda, pa.p, &sa, &g.alpha);
                const char ta[2] = {g.transa, 0}, tb[2] = {g.transb, 0};
                if (mode3) {
                    ks.kernel(ta, tb, &mb, &nb, &kblk, &one, pa.p, &sa, b0, &ldb, &zero, sum.data() + i0 + j0 * m,
                              &lds, scratch.p, 3);
                } else {
                    (g.b_trans() ? ks.pack_b_t : ks.pack_b_n)(&kblk, &nb, b0, &ldb, pb.p, &sb, nullptr);
                    ks.kernel(ta, tb, &mb, &nb, &kr, &one, pa.p, &sa, pb.p, &sb, &zero, sum.data() + i0 + j0 * m,
                              &lds, scratch.p, 2);
                }
            }
        const bool f = first;
        qvr_test::model_gemm(g, [&](const qvr_test::gemm_elem<T>& e, T c) {
            bool store = false;
            if (f) {
                if (code == 64) {
                    store = e.beta() == T(0);
                } else if (keeps_zero(code)) {
                    if (e.beta() == T(0))
                        store = true;
                    else if (!(e.beta() == T(1)))
                        c = c * e.beta();
                } else {
                    c = qvr_test::beta_step(c, e.beta());
                }
            }
            const T s = sum[size_t(e.i() + e.j() * m)];
            return store ? s : c + s;
        });
        first = false;
    }
}

// Operands that a caller of codes 8, 16, 32 and 64 packs itself, through the
// set's own packers (A with alpha), at the strides the workspace would use.
template <class T>
struct caller_packed {
    caller_packed(size_t na, size_t nb) : a(na), b(nb) {}
    aligned_buf<T> a, b;  // where the workspace would put them: page-aligned blocks
    qvr_int sa = 0, sb = 0;
};

template <class T>
void pack_for_caller(const qvr::l3_kernel_set<T>& ks, const gemm_args<T>& g, caller_packed<T>& p) {
    const qvr_int kp = (g.k + ks.ku - 1) / ks.ku * ks.ku;
    p.sa = ks.mr * kp;
    p.sb = ks.nr * kp;
    const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb;
    (g.a_trans() ? ks.pack_a_t : ks.pack_a_n)(&m, &k, g.a, &lda, p.a.p, &p.sa, &g.alpha);
    (g.b_trans() ? ks.pack_b_t : ks.pack_b_n)(&k, &n, g.b, &ldb, p.b.p, &p.sb, nullptr);
}

// Runs the driver on `code` with the shape's preset blocks; returns its result
// and leaves the K block it used in *kb_used.
template <class T>
int64_t run(const set_case<T>& s, qvr::l3_kernel_set<T>& ks, const gemm_args<T>& g, int32_t code,
            int64_t* kb_used = nullptr) {
    const char ta[2] = {g.transa, 0}, tb[2] = {g.transb, 0};
    const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb, ldc = g.ldc;
    int64_t r;
    if (caller_packs(code)) {
        const qvr_int kp = (g.k + ks.ku - 1) / ks.ku * ks.ku;
        caller_packed<T> p(size_t(ks.mr * kp * (g.m / ks.mr + 2)), size_t(ks.nr * kp * (g.n / ks.nr + 2)));
        pack_for_caller(ks, g, p);
        const bool a_packed = code != 32, b_packed = code == 32 || code == 64;
        r = s.driver(ta, tb, &m, &n, &k, &g.alpha, a_packed ? p.a.p : g.a,
                     a_packed ? &p.sa : &lda, b_packed ? p.b.p : g.b, b_packed ? &p.sb : &ldb, &g.beta, g.c,
                     &ldc, code, &ks);
    } else {
        r = s.driver(ta, tb, &m, &n, &k, &g.alpha, g.a, &lda, g.b, &ldb, &g.beta, g.c, &ldc, code, &ks);
    }
    if (kb_used) *kb_used = ks.kb;
    return r;
}

template <class K>
class OlderDriver : public ::testing::Test {};
using kinds = ::testing::Types<double_kind, float_kind>;
TYPED_TEST_SUITE(OlderDriver, kinds, qvr_test::by_name);

// Every code of every set against the model, bit for bit: multiple and single
// blocks in each dimension, short last K blocks (padding), the strips of
// codes 128 and 256 with one or several blocks across, beta 0 over NaN and
// Inf, beta 1 and another beta, every transpose.
TYPED_TEST(OlderDriver, PartitionCodesMatchModel) {
    using T = typename TypeParam::T;
    const blocked_shape shapes[] = {
        {19, 13, 21, 8, 8, 8}, {11, 6, 10, 16, 8, 8}, {9, 17, 7, 8, 16, 8},
        {13, 11, 5, 8, 8, 8},  {37, 29, 300, 0, 0, 0}, {24, 16, 12, 8, 8, 12},
    };
    const char trans[] = {'N', 'T'};
    struct scalars {
        T alpha, beta;
        bool poison;
    };
    const scalars cases[] = {{T(0.75), T(0), true}, {T(-1.5), T(1), false}, {T(1), T(-0.625), false}};
    qvr_test::for_each_runnable(TypeParam::sets(), [&](const set_case<T>& s) {
        for (int32_t code : all_codes) {
            if ((s.tpl->partition_mask & uint32_t(code)) == 0) continue;
            for (const auto& sh : shapes) {
                if (caller_packs(code) && (sh.kb == 0 || sh.k > sh.kb)) continue;  // their callers pass k <= kb
                for (char ta : trans)
                    for (char tb : trans)
                        for (const auto& sc : cases) {
                            if (code == 64 && !(sc.beta == T(0) || sc.beta == T(1))) continue;
                            SCOPED_TRACE(::testing::Message()
                                         << s.name << " code " << code << " " << ta << tb << " m=" << sh.m
                                         << " n=" << sh.n << " k=" << sh.k << " beta=" << sc.beta);
                            qvr_test::gemm_shape gs{ta, tb, sh.m, sh.n, sh.k, 1, 2, 3};
                            qvr_test::gemm_operands<T> ops(gs, uint32_t(code * 7 + sh.k));
                            if (sc.poison) ops.poison_c();
                            qvr::l3_kernel_set<T> ks = loaded(s);
                            ks.mb = sh.mb, ks.nb = sh.nb, ks.kb = sh.kb;
                            ASSERT_EQ(run(s, ks, ops.args(sc.alpha, sc.beta), code), 0);
                            model(ks, ops.model_args(sc.alpha, sc.beta), code);
                            ASSERT_TRUE(ops.matches_model());
                            ASSERT_TRUE(ops.padding_untouched());
                        }
            }
        }
    });
}

// A code that is none of the eight returns 1 and leaves C as it was, beta
// included; m or n below 1 returns 0 with C untouched.
TYPED_TEST(OlderDriver, UnknownCodeAndEmptyProductLeaveC) {
    using T = typename TypeParam::T;
    qvr_test::for_each_runnable(TypeParam::sets(), [&](const set_case<T>& s) {
        for (int32_t code : {1, 3, 6, 12, 512, -2}) {
            SCOPED_TRACE(::testing::Message() << s.name << " code " << code);
            qvr_test::gemm_operands<T> ops({'N', 'N', 12, 10, 9, 1, 1, 1});
            qvr::l3_kernel_set<T> ks = loaded(s);
            ASSERT_EQ(run(s, ks, ops.args(T(1.25), T(0.5)), code), 1);
            ASSERT_TRUE(qvr_test::same_bits(ops.c(), ops.initial_c(), 12, 10, ops.ldc(), ops.ldc()));
        }
        for (int64_t mn : {0, -1}) {
            qvr_test::gemm_operands<T> ops({'N', 'N', 4, 4, 4, 1, 1, 1});
            auto g = ops.args(T(1), T(0.5));
            g.m = mn;
            qvr::l3_kernel_set<T> ks = loaded(s);
            ASSERT_EQ(run(s, ks, g, 2), 0);
            g.m = 4, g.n = mn;
            ASSERT_EQ(run(s, ks, g, 4), 0);
            ASSERT_TRUE(qvr_test::same_bits(ops.c(), ops.initial_c(), 4, 4, ops.ldc(), ops.ldc()));
        }
    });
}

// What the unpacked road must leave: the code's beta step through the path's
// scaling, then the path's unpacked kernel with the beta still owed.
template <class T>
void unpacked_road(const set_case<T>& s, const gemm_args<T>& g, int32_t code) {
    const char ta[2] = {g.transa, 0}, tb[2] = {g.transb, 0};
    const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb, ldc = g.ldc;
    T beta = g.beta;
    const bool scale = keeps_zero(code) ? !(beta == T(1)) && !(beta == T(0)) : !(beta == T(1));
    if (scale) {
        s.scale(&m, &n, &beta, g.c, &ldc);
        beta = T(1);
    }
    s.unpacked(ta, tb, &m, &n, &k, &g.alpha, g.a, &lda, g.b, &ldb, &beta, g.c, &ldc);
}

// Without a workspace the codes that pack for themselves give the unpacked
// road's bits and 0; the codes that read caller-packed operands answer 1.
// Below the set's minimum sizes the unpacked road runs too (and k = 0 leaves
// beta * C).
TYPED_TEST(OlderDriver, MissingWorkspaceAndSmallSizesTakeTheUnpackedRoad) {
    using T = typename TypeParam::T;
    qvr_test::for_each_runnable(TypeParam::sets(), [&](const set_case<T>& s) {
        for (int32_t code : all_codes) {
            if ((s.tpl->partition_mask & uint32_t(code)) == 0) continue;
            for (T beta : {T(0), T(1), T(2.5)}) {
                SCOPED_TRACE(::testing::Message() << s.name << " code " << code << " beta " << beta);
                qvr_test::gemm_operands<T> ops({'T', 'N', 14, 11, 7, 2, 1, 1});
                qvr::l3_kernel_set<T> ks = loaded(s);
                ks.mb = 8, ks.nb = 8, ks.kb = 8;
                int64_t r;
                {
                    qvr_test::work_buffer_failure fail;
                    r = run(s, ks, ops.args(T(0.5), beta), code);
                }
                if (caller_packs(code)) {
                    ASSERT_EQ(r, 1);
                    continue;
                }
                ASSERT_EQ(r, 0);
                unpacked_road(s, ops.model_args(T(0.5), beta), code);
                ASSERT_TRUE(ops.matches_model());
            }
            if (caller_packs(code)) continue;
            // Sizes below the minimum of the set (and k = 0).
            const qvr::l3_kernel_set<T> probe = loaded(s);
            const int64_t small[][3] = {{probe.min_m - 1, 9, 9}, {9, probe.min_n - 1, 9}, {9, 9, probe.min_k - 1}, {9, 9, 0}};
            for (const auto& d : small) {
                if (d[0] < 1 || d[1] < 1) continue;
                SCOPED_TRACE(::testing::Message() << s.name << " code " << code << " small " << d[0] << "x" << d[1]
                                                  << "x" << d[2]);
                qvr_test::gemm_operands<T> ops({'N', 'T', d[0], d[1], d[2], 1, 1, 1});
                qvr::l3_kernel_set<T> ks = loaded(s);
                ASSERT_EQ(run(s, ks, ops.args(T(-0.5), T(0.75)), code), 0);
                unpacked_road(s, ops.model_args(T(-0.5), T(0.75)), code);
                ASSERT_TRUE(ops.matches_model());
            }
        }
    });
}

// Alpha zero: C ends as beta * C (beta 0 clears NaN and Inf) for every code
// but 64, and with beta 1 nothing is written.
TYPED_TEST(OlderDriver, AlphaZeroLeavesBetaTimesC) {
    using T = typename TypeParam::T;
    qvr_test::for_each_runnable(TypeParam::sets(), [&](const set_case<T>& s) {
        for (int32_t code : all_codes) {
            if ((s.tpl->partition_mask & uint32_t(code)) == 0 || code == 64) continue;
            for (T beta : {T(0), T(1), T(-3)}) {
                SCOPED_TRACE(::testing::Message() << s.name << " code " << code << " beta " << beta);
                qvr_test::gemm_operands<T> ops({'N', 'N', 10, 9, 8, 1, 1, 1});
                ops.poison_c();
                qvr::l3_kernel_set<T> ks = loaded(s);
                ks.mb = 8, ks.nb = 8, ks.kb = 8;
                ASSERT_EQ(run(s, ks, ops.args(T(0), beta), code), 0);
                qvr_test::model_gemm(ops.model_args(T(0), beta), [&](const qvr_test::gemm_elem<T>& e, T c) {
                    return qvr_test::beta_step(c, e.beta());
                });
                ASSERT_TRUE(ops.matches_model());
            }
        }
    });
}

// ---------------------------------------------------------------------------
// The sets' own routines.

// K block rules, the presets that survive, and each chooser's M and N rule.
TYPED_TEST(OlderDriver, BlockSizes) {
    using T = typename TypeParam::T;
    qvr_test::for_each_runnable(TypeParam::sets(), [&](const set_case<T>& s) {
        SCOPED_TRACE(s.name);
        const qvr_int kus = s.tpl->ku;
        struct krow {
            qvr_int k, kb_ku1, kb_ku4;
        };
        const krow ks_rows[] = {{1, 128, 128},    {0, 128, 128},    {127, 128, 128}, {129, 129, 132},
                                {255, 255, 256}, {256, 256, 256},  {257, 128, 128}, {300, 150, 152},
                                {511, 255, 256}, {512, 256, 256},  {100000, 256, 256}};
        for (const auto& r : ks_rows) {
            qvr::l3_kernel_set<T> ks = loaded(s);
            const qvr_int m = 100, n = 100;
            ks.block_sizes(&m, &n, &r.k, &ks);
            EXPECT_EQ(ks.kb, kus == 1 ? r.kb_ku1 : r.kb_ku4) << "k=" << r.k;
        }
        // A preset K block survives every chooser.
        qvr::l3_kernel_set<T> ks = loaded(s);
        ks.kb = 40;
        const qvr_int m = 3, n = 20001, k = 20;
        ks.block_sizes(&m, &n, &k, &ks);
        EXPECT_EQ(ks.kb, 40);
        EXPECT_GE(ks.mb, ks.mr);
        const std::string name = s.name;
        if (name == "dgemm avx") {
            EXPECT_EQ(ks.mb, 8);   // m = 3 raised to mr
            EXPECT_EQ(ks.nb, 16);  // k < 32
            ks.mb = 77, ks.nb = 0;
            const qvr_int m2 = 6000, n2 = 100, k2 = 40;
            ks.block_sizes(&m2, &n2, &k2, &ks);
            EXPECT_EQ(ks.mb, 5000);  // chosen on every call
            EXPECT_EQ(ks.nb, 100);
        } else if (name == "sgemm avx") {
            EXPECT_EQ(ks.nb, 5000);
            ks.nb = 8;
            const qvr_int n2 = 13;
            ks.block_sizes(&m, &n2, &k, &ks);
            EXPECT_EQ(ks.nb, 16);  // chosen on every call, rounded up to nr
        } else if (name == "dgemm ssse3 0") {
            EXPECT_EQ(ks.mb, 512);
            EXPECT_EQ(ks.nb, 10000);
            qvr::l3_kernel_set<T> k3 = loaded(s);
            const qvr_int n3 = 3;
            k3.block_sizes(&m, &n3, &k, &k3);
            EXPECT_EQ(k3.nb, 4);
            const qvr_int n4 = 9;
            k3.nb = 0;
            k3.block_sizes(&m, &n4, &k, &k3);
            EXPECT_EQ(k3.nb, 9);  // not rounded
        } else if (name == "dgemm ssse3 1") {
            EXPECT_EQ(ks.nb, 10000);
            qvr::l3_kernel_set<T> k3 = loaded(s);
            const qvr_int n4 = 9;
            k3.block_sizes(&m, &n4, &k, &k3);
            EXPECT_EQ(k3.nb, 12);
        } else if (name == "sgemm ssse3 0") {
            EXPECT_EQ(ks.mb, 1024);
            EXPECT_EQ(ks.nb, 5000);
        } else {
            EXPECT_EQ(ks.nb, 5000);
        }
        // Presets of the M and N blocks survive where the rule says "while 0".
        qvr::l3_kernel_set<T> kp = loaded(s);
        kp.mb = 24, kp.nb = 40;
        const qvr_int mm = 500, nn = 500, kk = 500;
        kp.block_sizes(&mm, &nn, &kk, &kp);
        EXPECT_EQ(kp.mb, name == "dgemm avx" ? 504 : 24);
        EXPECT_EQ(kp.nb, name == "sgemm avx" ? 504 : 40);
    });
}

// Sizes of the workspace parts, the refusals, and where the parts of one
// allocation lie.
TYPED_TEST(OlderDriver, Workspace) {
    using T = typename TypeParam::T;
    qvr_test::for_each_runnable(TypeParam::sets(), [&](const set_case<T>& s) {
        SCOPED_TRACE(s.name);
        const std::string name = s.name;
        const qvr_int e = sizeof(T);
        const qvr_int pad = name.find("ssse3") != std::string::npos ? 4096 : 512;
        qvr::l3_kernel_set<T> ks = loaded(s);
        ks.mb = 40, ks.nb = 30, ks.kb = 130;
        const qvr_int m = 21, n = 50, k = 129;
        ASSERT_EQ(ks.workspace_size(100, 107, &m, &n, &k, &ks), 0);
        auto up = [](qvr_int x, qvr_int u) { return (x + u - 1) / u * u; };
        const qvr_int kk = up(129, ks.ku), mm = up(21, ks.mr), nn = up(30, ks.nr);
        EXPECT_EQ(ks.a_bytes, mm * kk * e + pad);
        EXPECT_EQ(ks.a_stride, ks.mr * kk);
        EXPECT_EQ(ks.b_bytes, nn * kk * e + pad);
        EXPECT_EQ(ks.b_stride, ks.nr * kk);
        EXPECT_EQ(ks.scratch_bytes, kk * e * ks.nr * s.tpl->scratch_strips + pad);
        EXPECT_EQ(ks.a_align_log2, 12);
        EXPECT_EQ(ks.scratch_align_log2, 7);
        ASSERT_EQ(ks.workspace_size(101, 108, &m, &n, &k, &ks), 0);
        EXPECT_EQ(ks.a_bytes, up(40, ks.mr) * up(130, ks.ku) * e + pad);
        // Refusals change nothing.
        const auto before = ks;
        EXPECT_EQ(ks.workspace_size(100, 109, &m, &n, &k, &ks), 1);
        EXPECT_EQ(ks.workspace_size(107, 107, &m, &n, &k, &ks), 1);
        EXPECT_EQ(std::memcmp(&before, &ks, sizeof ks), 0);
        void* block = reinterpret_cast<void*>(1);
        EXPECT_EQ(ks.workspace_alloc(103, &block, &ks), 1);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(ks.workspace_alloc(99, &block, &ks), 1);
        // Every request: the parts lie inside the block, aligned, apart.
        for (int32_t req = 100; req <= 106; ++req) {
            if (req == 103) continue;
            qvr::l3_kernel_set<T> w = loaded(s);
            w.mb = 40, w.nb = 30, w.kb = 130;
            ASSERT_EQ(w.workspace_size(req, 107, &m, &n, &k, &w), 0);
            const qvr_int total = w.a_bytes + w.b_bytes + w.scratch_bytes;
            ASSERT_EQ(w.workspace_alloc(req, &block, &w), 0);
            ASSERT_NE(block, nullptr);
            const auto base = reinterpret_cast<std::uintptr_t>(block);
            const bool a = req == 100 || req == 101 || req == 105, b = req == 100 || req == 102 || req == 104,
                       sc = req == 100 || req >= 104;
            const qvr_int a_gap = name == "dgemm avx" ? 1664 : 0, b_gap = name == "dgemm avx" ? 768 : 0;
            struct part {
                bool on;
                T* p;
                qvr_int bytes, align, gap;
            };
            const part parts[] = {{a, w.a_buf, w.a_bytes, 4096, a_gap},
                                  {b, w.b_buf, w.b_bytes, 4096, b_gap},
                                  {sc, w.scratch_buf, w.scratch_bytes, 128, 0}};
            for (const auto& p : parts) {
                if (!p.on) continue;
                const auto at = reinterpret_cast<std::uintptr_t>(p.p);
                EXPECT_EQ((at - std::uintptr_t(p.gap)) % std::uintptr_t(p.align), 0u) << "request " << req;
                EXPECT_GE(at, base);
                EXPECT_LE(at + std::uintptr_t(p.bytes), base + std::uintptr_t(total + 3 * 8192 + 2432));
                for (const auto& q : parts)
                    if (q.on && q.p != p.p) {
                        const auto o = reinterpret_cast<std::uintptr_t>(q.p);
                        EXPECT_TRUE(o >= at + std::uintptr_t(p.bytes) || at >= o + std::uintptr_t(q.bytes))
                            << "request " << req;
                    }
            }
            qvr::qvr_buffer_free(block);
        }
    });
}

// The partition functions around their limits, and the constant ones.
TEST(OlderPartition, ByTheSizeOfThePackedB) {
    struct row {
        const char* tag;
        int32_t (*fn)(const qvr_int*, const qvr_int*, qvr_int, qvr_int);
        qvr_int n_at_limit;  // with k = kb = 256
    };
    auto d_ssse3 = [](const qvr_int* n, const qvr_int* k, qvr_int nb, qvr_int kb) {
        qvr::l3_kernel_set<double> ks{};
        ks.nb = nb, ks.kb = kb;
        const qvr_int m = 8;
        const double x = 1;
        return qvr::dgemm_partition_ssse3("N", "N", &m, n, k, &x, &x, &m, &x, &m, &x, nullptr, &m, &ks);
    };
    auto s_ssse3 = [](const qvr_int* n, const qvr_int* k, qvr_int nb, qvr_int kb) {
        qvr::l3_kernel_set<float> ks{};
        ks.nb = nb, ks.kb = kb;
        const qvr_int m = 8;
        const float x = 1;
        return qvr::sgemm_partition_ssse3("N", "N", &m, n, k, &x, &x, &m, &x, &m, &x, nullptr, &m, &ks);
    };
    auto s_sse42 = [](const qvr_int* n, const qvr_int* k, qvr_int nb, qvr_int kb) {
        qvr::l3_kernel_set<float> ks{};
        ks.nb = nb, ks.kb = kb;
        const qvr_int m = 8;
        const float x = 1;
        return qvr::sgemm_partition_sse42("N", "N", &m, n, k, &x, &x, &m, &x, &m, &x, nullptr, &m, &ks);
    };
    const row rows[] = {{"ssse3", +d_ssse3, 2048}, {"ssse3", +s_ssse3, 4096}, {"sse42", +s_sse42, 512}};
    for (const auto& r : rows) {
        const qvr_int k = 256, n0 = r.n_at_limit, n1 = r.n_at_limit + 1;
        EXPECT_EQ(r.fn(&n0, &k, 10000, 256), 4);
        EXPECT_EQ(r.fn(&n1, &k, 10000, 256), 2);
        EXPECT_EQ(r.fn(&n1, &k, n0, 256), 4);   // min(n, nb)
        const qvr_int k_big = 100000;
        EXPECT_EQ(r.fn(&n0, &k_big, 10000, 256), 4);  // min(k, kb)
    }
    const qvr_int m = 1;
    const double x = 1;
    EXPECT_EQ(qvr::dgemm_partition_avx("N", "N", &m, &m, &m, &x, &x, &m, &x, &m, &x, nullptr, &m), 128);
    EXPECT_EQ(qvr::return_two(), 2);
}

// Template choice by the processor answers: sse42 DGEMM takes template 1 on
// the maker's processor with AES and the reproducibility setting off; ssse3
// takes template 1 where SSE4.1 is allowed. A reset after an init leaves no
// block size, partition or workspace field behind.
class OlderSetChoice : public qvr_test::DispatchStateTest {};

TEST_F(OlderSetChoice, TemplatesFollowTheProcessor) {
    using qvr_test::cpu_kind;
    struct row {
        cpu_kind kind;
        const char* cbwr;
        int32_t sse42_index, ssse3_index;
    };
    const row rows[] = {
        {cpu_kind::sse42, nullptr, 1, 1},
        {cpu_kind::sse42, "AUTO", 0, 1},
        {cpu_kind::ssse3, nullptr, 0, 0},
        {cpu_kind::ssse3_sse41, nullptr, 0, 1},
        {cpu_kind::sse42, "SSSE3", 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(r.kind) << " " << (r.cbwr ? r.cbwr : "-"));
        use(qvr_test::make_cpu(r.kind),
            {r.cbwr ? std::optional<std::string>(r.cbwr) : std::nullopt, {}, {}});
        qvr::l3_kernel_set<double> d{};
        qvr::l3_kernel_set_reset_sse42(&d);
        qvr::dgemm_kernel_set_init_sse42(&d);
        EXPECT_EQ(d.template_index, r.sse42_index);
        EXPECT_EQ(d.kernel, qvr::dgemm_templates_sse42[r.sse42_index].kernel);
        qvr::dgemm_kernel_set_init_ssse3(&d);
        EXPECT_EQ(d.template_index, r.ssse3_index);
        EXPECT_EQ(d.partition_mask, r.ssse3_index ? 126u : 382u);
        EXPECT_EQ(d.scratch_strips, r.ssse3_index ? 1 : 2);
        qvr::l3_kernel_set<float> f{};
        qvr::l3_kernel_set_reset_sse42(&f);
        qvr::sgemm_kernel_set_init_ssse3(&f);
        EXPECT_EQ(f.template_index, r.ssse3_index);
        EXPECT_EQ(f.min_n, r.ssse3_index ? 4 : 2);
        EXPECT_EQ(f.scratch_strips, r.ssse3_index ? 2 : 4);
    }
    // Reset after use: everything but the minimum sizes and scratch strips
    // is cleared.
    qvr::l3_kernel_set<double> d{};
    qvr::dgemm_kernel_set_init_avx(&d);
    d.mb = d.nb = d.kb = 9;
    d.partition = 4;
    d.a_buf = reinterpret_cast<double*>(&d);
    d.scratch_bytes = 5;
    qvr::l3_kernel_set_reset_avx(&d);
    EXPECT_EQ(d.mb | d.nb | d.kb | d.partition | d.scratch_bytes | d.mr, 0);
    EXPECT_EQ(d.a_buf, nullptr);
    EXPECT_EQ(d.kernel, nullptr);
    EXPECT_EQ(d.min_m, 2);
    EXPECT_EQ(d.scratch_strips, 4);
}

// M blocks that the choosers take from the cache table: the sse42 sets by
// the third level (at most 4 MiB: the smaller block), the ssse3 sets with
// SSE4.1 by the second (at most 3 MiB), the avx SGEMM set by the last level
// (mr * floor(size / 15360 / mr), at least mr); no level listed gives the
// larger blocks.
TEST_F(OlderSetChoice, MBlocksFollowTheCaches) {
    using qvr_test::cpu_kind;
    auto entry = [](uint32_t type, uint32_t level, uint32_t ways, uint32_t line, uint32_t sets) {
        return qvr_test::cpuid_regs{type | (level << 5), ((ways - 1) << 22) | (line - 1), sets - 1, 0};
    };
    struct row {
        const char* name;
        std::vector<qvr_test::cpuid_regs> leaf4;
        uint32_t max_leaf;
        qvr_int d_sse42, s_sse42, d_ssse3_sse41, s_ssse3_sse41, s_avx;
    };
    const std::vector<row> rows = {
        // L1 48 KiB, L2 2 MiB, L3 32 MiB.
        {"three levels", {entry(1, 1, 12, 64, 64), entry(3, 2, 16, 64, 2048), entry(3, 3, 16, 64, 32768)}, 7,
         640, 1280, 448, 1024, 2184},
        // L1 48 KiB, L2 4 MiB, L3 4 MiB.
        {"small third level", {entry(1, 1, 12, 64, 64), entry(3, 2, 16, 64, 4096), entry(3, 3, 16, 64, 4096)}, 7,
         384, 768, 1000, 2000, 272},
        // One level of 48 KiB: the absent levels count as 0; 48 KiB / 15360 < mr.
        {"one level", {entry(1, 1, 12, 64, 64)}, 7, 384, 768, 448, 1024, 8},
        {"no level", {}, 3, 640, 1280, 1000, 2000, 8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        qvr_test::scripted_cpu c = qvr_test::make_cpu(cpu_kind::avx2);
        c.max_leaf = r.max_leaf;
        c.leaf4 = r.leaf4;
        use(c);
        const qvr_int m = 1000, n = 1000, k = 1000;
        qvr::l3_kernel_set<double> d{};
        d.mr = 2, d.nr = 8, d.ku = 4;
        qvr::dgemm_choose_blocks_sse42(&m, &n, &k, &d);
        EXPECT_EQ(d.mb, r.d_sse42);
        qvr::l3_kernel_set<double> d1{};
        d1.mr = 4, d1.nr = 4, d1.ku = 4;
        qvr::dgemm_choose_blocks_ssse3_sse41(&m, &n, &k, &d1);
        EXPECT_EQ(d1.mb, r.d_ssse3_sse41);
        qvr::l3_kernel_set<float> s{};
        s.mr = 4, s.nr = 8, s.ku = 4;
        qvr::sgemm_choose_blocks_sse42(&m, &n, &k, &s);
        EXPECT_EQ(s.mb, r.s_sse42);
        qvr::l3_kernel_set<float> s1{};
        s1.mr = 8, s1.nr = 4, s1.ku = 4;
        qvr::sgemm_choose_blocks_ssse3_sse41(&m, &n, &k, &s1);
        EXPECT_EQ(s1.mb, r.s_ssse3_sse41);
        qvr::l3_kernel_set<float> sa{};
        sa.mr = 8, sa.nr = 8, sa.ku = 4;
        qvr::sgemm_choose_blocks_avx(&m, &n, &k, &sa);
        EXPECT_EQ(sa.mb, r.s_avx);
    }
}

}  // namespace
