// The real GEMM entries of the strategy-layer paths (sgemm/dgemm on avx512,
// avx512m and avx2): which road each call takes, on both sides of every
// threshold the entries decide by, and that every road gives the product.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "blas/level3/dgemm_unpacked_wide.h"
#include "blas/level3/gemm_road.h"
#include "blas/level3/gemm_unpacked_avx.h"
#include "blas/level3/level3_dispatch.h"
#include "common/cpu_paths.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"

namespace {

using namespace qvr_test;

template <class T>
using gemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *, const T *,
                         const T *, const qvr_int *, const T *, const qvr_int *, const T *, T *, const qvr_int *);

template <class T>
void call(gemm_fn<T> fn, const gemm_args<T> &g) {
    fn(&g.transa, &g.transb, &g.m, &g.n, &g.k, &g.alpha, g.a, &g.lda, g.b, &g.ldb, &g.beta, g.c, &g.ldc);
}

// Records the roads of the calls made while it is alive.
class road_log {
public:
    road_log() {
        roads().clear();
        __atomic_store_n(&qvr::gemm_road_seam, &record, __ATOMIC_RELAXED);
    }
    ~road_log() { __atomic_store_n(&qvr::gemm_road_seam, nullptr, __ATOMIC_RELAXED); }
    static std::vector<int32_t> &roads() {
        static std::vector<int32_t> r;
        return r;
    }

private:
    static void record(int32_t road) { roads().push_back(road); }
};

const char *road_name(int32_t r) {
    switch (r) {
        case 0: return "none";
        case qvr::gemm_road_narrow_nn: return "narrow_nn";
        case qvr::gemm_road_narrow_tn: return "narrow_tn";
        case qvr::gemm_road_fixed_small: return "fixed";
        case qvr::gemm_road_fixed_beta0: return "fixed_beta0";
        case qvr::gemm_road_direct: return "direct";
        case qvr::gemm_road_scale_only: return "scale_only";
        case qvr::gemm_road_unpacked: return "unpacked";
        case qvr::gemm_road_blocked: return "blocked";
        default: return "?";
    }
}

constexpr int32_t none = 0, nn = qvr::gemm_road_narrow_nn, tn = qvr::gemm_road_narrow_tn,
                  fixed = qvr::gemm_road_fixed_small, fixed0 = qvr::gemm_road_fixed_beta0,
                  direct = qvr::gemm_road_direct, scale = qvr::gemm_road_scale_only,
                  unpacked = qvr::gemm_road_unpacked, blocked = qvr::gemm_road_blocked;

struct road_case {
    const char *member;  // "d512", "d512m", "d2", "s512", "s512m", "s2"
    char ta, tb;
    int64_t m, n, k;
    double alpha, beta;
    int32_t road;
    bool unmask_zero_divide = false;  // run with the divide-by-zero exception unmasked
};

const road_case road_cases[] = {
    // Empty problems call nothing.
    {"d512", 'N', 'N', 0, 5, 5, 1, 0, none},
    {"s2", 'T', 'N', 5, 0, 5, 1, 0, none},
    // dgemm_avx512: narrow kernels, transposed case first, only "T" qualifies.
    {"d512", 'T', 'N', 40, 2, 30, 1, 0.5, tn},
    {"d512", 't', 'n', 40, 3, 30, 1, 0.5, tn},
    {"d512", 'C', 'N', 20, 2, 30, 1, 0.5, direct},
    {"d512", 'T', 'N', 40, 2, 0, 1, 0.5, blocked},
    {"d512", 'T', 'N', 20, 4, 30, 1, 0.5, direct},
    {"d512", 'T', 'N', 40, 4, 30, 1, 0.5, blocked},
    {"d512", 'N', 'N', 40, 2, 30, 0, 0.5, nn},
    {"d512", 'N', 'T', 40, 2, 30, 1, 0.5, direct},
    // dgemm_avx512: the 192 rule.
    {"d512", 'N', 'T', 191, 200, 20, 1, 1, direct},
    {"d512", 'N', 'N', 200, 191, 20, 1, 1, direct},
    {"d512", 'N', 'N', 192, 192, 20, 1, 1, blocked},
    {"d512", 'N', 'N', 192, 192, 20, 0, 0.5, scale},
    {"d512", 'T', 'N', 300, 100, 400, 1, 0, direct},
    {"d512", 'T', 'N', 300, 200, 100, 1, 0, blocked},
    {"d512", 'T', 'T', 100, 192, 30, 1, 0, direct},
    {"d512", 'T', 'T', 200, 192, 30, 1, 0, blocked},
    // dgemm_avx512: unpacked below the row threshold 8 / column threshold 8.
    {"d512", 'T', 'N', 7, 4, 7, 1, 0.5, unpacked},
    {"d512", 'T', 'T', 7, 5, 3, 1, 0.5, unpacked},
    // dgemm_avx512m.
    {"d512m", 'N', 'T', 50, 200, 30, 1, 0, blocked},
    {"d512m", 'N', 'N', 50, 200, 30, 1, 0, direct},
    {"d512m", 'N', 'T', 200, 95, 30, 1, 0, direct},
    {"d512m", 'N', 'T', 96, 96, 30, 1, 0, blocked},
    {"d512m", 'T', 'T', 100, 20, 500, 1, 0.5, unpacked},
    {"d512m", 'N', 'N', 501, 2, 99, 1, 0.5, nn},
    {"d512m", 'N', 'N', 500, 2, 99, 1, 0.5, direct},
    {"d512m", 'N', 'N', 501, 2, 100, 1, 0.5, direct},
    {"d512m", 'T', 'N', 30, 7, 20, 1, 0.5, tn},
    {"d512m", 'T', 'N', 30, 8, 20, 1, 0.5, direct},
    {"d512m", 'T', 'N', 47, 40, 100, 1, 0, direct},
    {"d512m", 'T', 'N', 48, 40, 100, 1, 0, blocked},
    {"d512m", 'T', 'T', 47, 60, 30, 1, 0, direct},
    {"d512m", 'T', 'T', 47, 60, 50, 1, 0, blocked},
    // dgemm_avx2: 9 and 12 with beta 0 go direct even for alpha 0.
    {"d2", 'N', 'N', 9, 30, 9, 0, 0, direct},
    {"d2", 'T', 'N', 12, 30, 12, 1, 0, direct},
    {"d2", 'N', 'N', 9, 30, 9, 0, 0.5, scale},
    {"d2", 'N', 'N', 10, 30, 10, 0, 0, scale},
    // dgemm_avx2: tall and very thin.
    {"d2", 'N', 'N', 1000, 10, 100, 1, 0.5, blocked},
    {"d2", 'N', 'N', 1000, 10, 200, 1, 0.5, direct},
    {"d2", 'N', 'N', 101, 3, 3, 1, 0.5, direct},
    {"d2", 'N', 'N', 101, 4, 3, 1, 0.5, blocked},
    {"d2", 'N', 'N', 100, 3, 3, 1, 0.5, direct},
    // dgemm_avx2: the 72 and 56 rules.
    {"d2", 'N', 'T', 71, 200, 130, 1, 1, direct},
    {"d2", 'N', 'T', 72, 72, 130, 1, 1, blocked},
    {"d2", 'T', 'N', 55, 200, 130, 1, 1, direct},
    {"d2", 'T', 'N', 56, 56, 130, 1, 1, blocked},
    // dgemm_avx2: the 6 x 6 kernels.
    {"d2", 'N', 'N', 6, 50, 6, 1, 0, fixed0},
    {"d2", 'N', 'N', 6, 50, 6, 1, -0.0, fixed0},
    {"d2", 'N', 'N', 6, 50, 6, -1, 0.5, fixed},
    {"d2", 'N', 'N', 6, 50, 6, 1, std::numeric_limits<double>::quiet_NaN(), fixed},
    {"d2", 'T', 'N', 6, 50, 6, 1, 0, direct},
    // dgemm_avx2: an unmasked exception sends every call the ordinary way.
    {"d2", 'N', 'N', 10, 10, 10, 1, 0, blocked, true},
    {"d2", 'N', 'N', 9, 30, 9, 0, 0, scale, true},
    // sgemm_avx512.
    {"s512", 'T', 'N', 40, 15, 30, 1, 0.5, tn},
    {"s512", 'T', 'N', 40, 16, 30, 1, 0.5, blocked},
    {"s512", 'T', 'N', 40, 16, 50, 1, 0.5, direct},
    {"s512", 'N', 'N', 40, 2, 30, 1, 0.5, direct},
    {"s512", 'T', 'N', 300, 100, 400, 1, 0, blocked},
    {"s512", 'N', 'N', 191, 300, 20, 1, 0, direct},
    {"s512", 'N', 'N', 192, 192, 20, 1, 0, blocked},
    {"s512", 'T', 'N', 11, 5, 0, 1, 0.5, unpacked},
    {"s512", 'T', 'T', 11, 7, 0, 1, 0.5, unpacked},
    // sgemm_avx512m.
    {"s512m", 'N', 'T', 50, 200, 30, 1, 0, direct},
    {"s512m", 'N', 'N', 96, 96, 30, 1, 0, blocked},
    {"s512m", 'T', 'N', 30, 7, 20, 1, 0.5, tn},
    {"s512m", 'T', 'N', 30, 8, 20, 1, 0.5, direct},
    {"s512m", 'T', 'T', 100, 20, 500, 1, 0.5, unpacked},
    // sgemm_avx2: no 9/12 rule, no exception-mask rule.
    {"s2", 'N', 'N', 6, 40, 6, 2, 0, fixed0},
    {"s2", 'N', 'N', 6, 40, 6, 2, 1, fixed},
    {"s2", 'N', 'N', 9, 30, 9, 0, 0, scale},
    {"s2", 'N', 'N', 72, 72, 100, 1, 0, blocked},
    {"s2", 'T', 'T', 55, 100, 100, 1, 0, direct},
    {"s2", 'N', 'N', 10, 10, 10, 1, 0, direct, true},
};

template <class T>
struct member_ref {
    const char *name, *tag;
    gemm_fn<T> fn;
};

const member_ref<double> d_members[] = {{"d512", "avx512", qvr::dgemm_avx512},
                                        {"d512m", "avx512m", qvr::dgemm_avx512m},
                                        {"d2", "avx2", qvr::dgemm_avx2}};
const member_ref<float> s_members[] = {{"s512", "avx512", qvr::sgemm_avx512},
                                       {"s512m", "avx512m", qvr::sgemm_avx512m},
                                       {"s2", "avx2", qvr::sgemm_avx2}};

template <class T>
const member_ref<T> *find_member(const char *name);
template <>
const member_ref<double> *find_member(const char *name) {
    for (const auto &m : d_members)
        if (std::string(m.name) == name) return &m;
    return nullptr;
}
template <>
const member_ref<float> *find_member(const char *name) {
    for (const auto &m : s_members)
        if (std::string(m.name) == name) return &m;
    return nullptr;
}

// Runs one call through the member; returns the roads taken. The result is
// checked against the long-double reference.
template <class T>
void run_case(const member_ref<T> &mem, const road_case &rc) {
    if (rc.m < 1 || rc.n < 1) {
        // Nothing is read or written: C keeps its bits, A and B may be null.
        std::vector<T> c(64, std::numeric_limits<T>::quiet_NaN());
        gemm_args<T> g;
        g.transa = rc.ta;
        g.transb = rc.tb;
        g.m = rc.m;
        g.n = rc.n;
        g.k = rc.k;
        g.alpha = T(rc.alpha);
        g.beta = T(rc.beta);
        g.c = c.data();
        g.lda = g.ldb = g.ldc = 8;
        road_log log;
        call(mem.fn, g);
        EXPECT_TRUE(log.roads().empty());
        for (T x : c) EXPECT_TRUE(std::isnan(x));
        return;
    }
    gemm_shape s;
    s.transa = rc.ta;
    s.transb = rc.tb;
    s.m = rc.m;
    s.n = rc.n;
    s.k = rc.k;
    s.pad_a = 1;
    s.pad_c = 3;
    gemm_operands<T> ops(s, 7);
    gemm_args<T> g = ops.args(T(rc.alpha), T(rc.beta));
    std::vector<long double> ref, bound;
    reference_gemm(ops.model_args(T(rc.alpha), T(rc.beta)), ref, &bound);
    const unsigned csr = _mm_getcsr();
    {
        road_log log;
        if (rc.unmask_zero_divide) _mm_setcsr(csr & ~0x200u);
        call(mem.fn, g);
        _mm_setcsr(csr);
        const int32_t got = log.roads().empty() ? none : log.roads().back();
        EXPECT_EQ(std::string(road_name(got)), road_name(rc.road));
        EXPECT_LE(log.roads().size(), 1u);
    }
    EXPECT_TRUE(near_reference(ops.c(), ops.ldc(), ref, bound, rc.m, rc.n, rc.k));
    EXPECT_TRUE(ops.padding_untouched());
}

TEST(GemmEntry, RoadsOnBothSidesOfEveryThreshold) {
    std::string skipped;
    for (const road_case &rc : road_cases) {
        const bool dbl = rc.member[0] == 'd';
        const char *tag = dbl ? find_member<double>(rc.member)->tag : find_member<float>(rc.member)->tag;
        if (!path_supported(tag)) {
            skipped += std::string(" ") + rc.member;
            continue;
        }
        SCOPED_TRACE(std::string(rc.member) + " " + rc.ta + rc.tb + " m=" + std::to_string(rc.m) +
                     " n=" + std::to_string(rc.n) + " k=" + std::to_string(rc.k) +
                     " alpha=" + std::to_string(rc.alpha) + " beta=" + std::to_string(rc.beta));
        if (dbl)
            run_case(*find_member<double>(rc.member), rc);
        else
            run_case(*find_member<float>(rc.member), rc);
    }
    if (!skipped.empty()) std::printf("paths this processor lacks, not run:%s\n", skipped.c_str());
}

// One shape per road of each member, every transposition and the special
// scalars: the outcome the scalars decide, and the product otherwise.
template <class T>
void special_scalars(const member_ref<T> &mem) {
    struct shape { int64_t m, n, k; };
    const shape shapes[] = {{40, 2, 30}, {6, 50, 6}, {30, 20, 17}, {7, 5, 3}, {200, 200, 50}, {250, 9, 300}};
    const char trans[4][2] = {{'N', 'N'}, {'N', 'T'}, {'T', 'N'}, {'C', 'T'}};
    for (const shape &sh : shapes)
        for (const auto &t : trans)
            for (const auto &sc : gemm_special_cases<T>()) {
                SCOPED_TRACE(std::string(mem.name) + " " + t[0] + t[1] + " " + std::to_string(sh.m) + "x" +
                             std::to_string(sh.n) + "x" + std::to_string(sh.k) + " " + sc.name);
                gemm_shape s;
                s.transa = t[0];
                s.transb = t[1];
                s.m = sh.m;
                s.n = sh.n;
                s.k = sh.k;
                s.pad_c = 1;
                gemm_operands<T> ops(s, 3);
                if (sc.poison_c) ops.poison_c();
                std::vector<T> before(ops.c(), ops.c() + ops.ldc() * (sh.n - 1) + sh.m);
                call(mem.fn, ops.args(sc.alpha, sc.beta));
                ASSERT_TRUE(special_invariant(sc, before.data(), ops.c(), sh.m, sh.n, ops.ldc()));
                ASSERT_TRUE(ops.padding_untouched());
            }
}

TEST(GemmEntry, SpecialScalarsOnEveryRoad) {
    for (const auto &m : d_members)
        if (path_supported(m.tag)) special_scalars(m);
    for (const auto &m : s_members)
        if (path_supported(m.tag)) special_scalars(m);
}

// Without a workspace the block driver hands the whole call to the path's
// unpacked kernel; the result is what that kernel gives (C already scaled by a
// beta other than 0 and 1).
template <class T>
void missing_workspace(const member_ref<T> &mem, gemm_fn<T> unpacked) {
    for (double beta : {0.0, 1.0, 0.5}) {
        gemm_shape s;
        s.m = 300;
        s.n = 260;
        s.k = 200;
        s.transb = 'T';
        s.pad_c = 2;
        gemm_operands<T> ops(s, 11);
        gemm_args<T> model = ops.model_args(T(0.75), T(beta));
        if (beta != 0.0 && beta != 1.0) {
            for (int64_t j = 0; j < s.n; ++j)
                for (int64_t i = 0; i < s.m; ++i) model.c_at(i, j) = T(beta) * model.c_at(i, j);
            model.beta = T(1);
        }
        call(unpacked, model);
        {
            road_log log;
            work_buffer_failure fail;
            call(mem.fn, ops.args(T(0.75), T(beta)));
            ASSERT_EQ(std::string(road_name(log.roads().back())), "blocked");
        }
        EXPECT_TRUE(ops.matches_model()) << mem.name << " beta " << beta;
        EXPECT_TRUE(ops.padding_untouched());
    }
}

TEST(GemmEntry, MissingWorkspaceGivesTheUnpackedResult) {
    const gemm_fn<double> d_unpacked[] = {qvr::dgemm_unpacked_avx512, qvr::dgemm_unpacked_avx512m,
                                          qvr::dgemm_unpacked_avx2};
    const gemm_fn<float> s_unpacked[] = {qvr::sgemm_unpacked_avx512, qvr::sgemm_unpacked_avx512m,
                                         qvr::sgemm_unpacked_avx2};
    for (int i = 0; i < 3; ++i) {
        if (path_supported(d_members[i].tag)) missing_workspace(d_members[i], d_unpacked[i]);
        if (path_supported(s_members[i].tag)) missing_workspace(s_members[i], s_unpacked[i]);
    }
}

}  // namespace

namespace {

// The blocked road of the AVX-512 and many-core members, composed end to end
// (set-up, blocking, packing with alpha folded into A, one fused chain per
// element and K block), against the scalar model of that order: C scaled
// first by a beta other than 0 and 1, the first K block stored (beta 0) or
// added, every later block added.
struct composed_member {
    const char *name, *tag;
    int64_t small_k, big_block;  // K up to small_k is one block; from 2 * big_block on, blocks of big_block
};

int64_t k_block_of(const composed_member &cm, int64_t k) {
    if (k <= cm.small_k) return k;
    if (k < 2 * cm.big_block) return k / 2;
    return cm.big_block;
}

template <class T>
void composed_blocked_road(const composed_member &cm, gemm_fn<T> fn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const char trans[4][2] = {{'N', 'N'}, {'N', 'T'}, {'T', 'N'}, {'T', 'T'}};
    int row = 0;
    for (int64_t k : {100, 500, 1000})
        for (const auto &t : trans)
            for (double alpha : {1.0, 0.5, -1.0})
                for (double beta : {0.0, 1.0, -1.0, 0.5, nan}) {
                    if (++row % 3 != 0 && !(alpha == 1.0 && std::isnan(beta))) continue;  // a spread of the grid
                    gemm_shape s;
                    s.transa = t[0];
                    s.transb = t[1];
                    s.m = 203;
                    s.n = 197;
                    s.k = k;
                    s.pad_c = 1;
                    gemm_operands<T> ops(s, 19);
                    const int64_t kb = k_block_of(cm, k);
                    const gemm_args<T> g = ops.args(T(alpha), T(beta));
                    const T *c0 = ops.initial_c();
                    road_log log;
                    call(fn, g);
                    ASSERT_EQ(std::string(road_name(log.roads().back())), "blocked");
                    // The model on a sample of rows and columns: every seventh
                    // row and fifth column, and the last rows and columns, where
                    // the register tiles are cut.
                    for (int64_t j = 0; j < s.n; ++j) {
                        if (j % 5 != 0 && j < s.n - 9) continue;
                        for (int64_t i = 0; i < s.m; ++i) {
                            if (i % 7 != 0 && i < s.m - 13) continue;
                            const gemm_elem<T> e(g, i, j);
                            const T b = e.beta();
                            T c = c0[i + j * g.ldc];
                            if (!(b == T(0)) && !(b == T(1))) c = rmul(c, b);
                            bool first = true;
                            for (k_block blk : k_blocks_forward(k, kb)) {
                                const T sum = e.sum(alpha_into_a_fused, blk);
                                c = first && b == T(0) ? sum : radd(sum, c);
                                first = false;
                            }
                            ASSERT_TRUE(same_bits(&g.c[i + j * g.ldc], &c, 1, 1, 1, 1))
                                << cm.name << " " << t[0] << t[1] << " k=" << k << " alpha=" << alpha
                                << " beta=" << beta << " at " << i << "," << j;
                        }
                    }
                    ASSERT_TRUE(ops.padding_untouched());
                }
}

TEST(GemmEntry, BlockedRoadComposesOneChainPerKBlock) {
    const composed_member d512{"d512", "avx512", 384, 384}, d512m{"d512m", "avx512m", 336, 336};
    const composed_member s512{"s512", "avx512", 384, 384}, s512m{"s512m", "avx512m", 336, 336};
    if (path_supported("avx512")) {
        composed_blocked_road<double>(d512, qvr::dgemm_avx512);
        composed_blocked_road<float>(s512, qvr::sgemm_avx512);
    }
    if (path_supported("avx512m")) {
        composed_blocked_road<double>(d512m, qvr::dgemm_avx512m);
        // The four-step set of a processor that has it cuts K blocks of 432;
        // this checks the plain set.
        composed_blocked_road<float>(s512m, qvr::sgemm_avx512m);
    }
}

}  // namespace
