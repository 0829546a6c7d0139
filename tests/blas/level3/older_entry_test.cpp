// The real GEMM entries of the avx, sse42 and ssse3 paths: the road of each
// call on both sides of every threshold the entries decide by (seen through
// the road seam), and the product every road gives against the long-double
// reference, with the scalar cases the scalars alone decide.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "blas/level3/gemm_road.h"
#include "blas/level3/level3_dispatch.h"
#include "blas/level3/older_members.h"
#include "common/cpu_paths.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "common/members.h"

namespace {

template <class T>
using gemm_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const qvr_int*, const T*,
                         const T*, const qvr_int*, const T*, const qvr_int*, const T*, T*, const qvr_int*);

// Records the roads of the calls made while it is alive.
class road_log {
public:
    road_log() {
        roads().clear();
        __atomic_store_n(&qvr::gemm_road_seam, &record, __ATOMIC_RELAXED);
    }
    ~road_log() { __atomic_store_n(&qvr::gemm_road_seam, nullptr, __ATOMIC_RELAXED); }
    static std::vector<int32_t>& roads() {
        static std::vector<int32_t> r;
        return r;
    }

private:
    static void record(int32_t road) { roads().push_back(road); }
};

enum : int32_t {
    small_k = qvr::gemm_road_small_k,
    small_matrix = qvr::gemm_road_small_matrix,
    scale_only = qvr::gemm_road_scale_only,
    unpacked = qvr::gemm_road_unpacked,
    blocked = qvr::gemm_road_blocked,
};

const char* road_name(int32_t r) {
    switch (r) {
        case small_k: return "small_k";
        case small_matrix: return "small_matrix";
        case scale_only: return "scale_only";
        case unpacked: return "unpacked";
        case blocked: return "blocked";
        default: return "?";
    }
}

// One call: the entry ("d" or "s" and the path), its arguments and its road.
struct road_case {
    const char* entry;  // "dsse42", "sssse3", "davx", ...: precision letter and path
    char ta, tb;
    int64_t m, n, k;
    double alpha, beta;
    int32_t road;
};

const double nan_v = std::numeric_limits<double>::quiet_NaN();

// The roads around every threshold. The sse42 and ssse3 rows hold for both
// precisions and both paths (their register blocks differ only where a row
// names the entry).
const road_case sse_rows[] = {
    {"", 'N', 'N', 3, 3, 4, 0, 1, small_k},  // alpha is not looked at
    {"", 'N', 'N', 3, 3, 4, 0, 0.5, scale_only},
    {"", 'T', 'T', 10, 10, 10, 2, 1, small_k},
    {"", 'N', 'T', 10, 10, 1, -1, 1, small_k},
    {"", 'N', 'N', 11, 10, 10, 2, 1, blocked},
    {"", 'N', 'N', 10, 11, 10, 2, 1, blocked},
    {"", 'N', 'N', 10, 10, 11, 2, 1, blocked},
    {"", 'N', 'N', 10, 10, 10, 2, 0.5, blocked},
    {"", 'N', 'N', 10, 10, 10, 2, nan_v, blocked},
    {"", 'N', 'N', 20, 20, 20, 0, nan_v, scale_only},
    {"", 'N', 'N', 40, 40, 0, 1, 1, unpacked},   // k below the K unit
    {"", 'N', 'N', 40, 40, 3, 1, 1, unpacked},
    {"", 'N', 'N', 40, 40, 4, 1, 1, blocked},
    {"", 'T', 'N', 1, 40, 12, 1, 0, unpacked},   // m below every mr of these sets
    {"", 'N', 'T', 40, 3, 12, 1, 0, unpacked},   // n below every nr
};

const road_case avx_rows[] = {
    // dgemm_avx
    {"davx", 'N', 'N', 12, 100, 12, 0, 0, small_matrix},  // m = k = 12, beta 0: whatever alpha
    {"davx", 'N', 'N', 9, 100, 9, 1, 0, small_matrix},
    {"davx", 'N', 'N', 12, 100, 12, 0, 1, scale_only},
    {"davx", 'T', 'N', 30, 30, 5, 1, 1, blocked},  // q = 15, the TN exclusion
    {"davx", 'N', 'N', 30, 30, 5, 1, 1, small_matrix},
    {"davx", 'T', 'T', 30, 30, 5, 1, 1, small_matrix},
    {"davx", 'N', 'N', 40, 40, 6, 1, 1, small_matrix},
    {"davx", 'N', 'N', 41, 40, 6, 1, 1, blocked},
    {"davx", 'N', 'N', 40, 40, 7, 1, 1, blocked},
    {"davx", 'N', 'N', 70, 5, 100, 1, 1, small_matrix},  // q = 4
    {"davx", 'N', 'N', 71, 5, 100, 1, 1, blocked},
    {"davx", 'N', 'N', 100, 3, 3, 1, 1, small_matrix},
    {"davx", 'N', 'N', 100, 3, 4, 1, 1, unpacked},      // n below nr 4
    {"davx", 'N', 'N', 100, 4, 4, 1, 1, blocked},
    {"davx", 'N', 'N', 16, 16, 128, 1, 1, small_matrix},
    {"davx", 'N', 'N', 16, 16, 129, 1, 1, blocked},
    {"davx", 'N', 'N', 5, 5, 200, 1, 1, unpacked},      // m below mr 8
    {"davx", 'N', 'N', 10, 10, 10, 0, 1, small_k},      // alpha 0 only
    {"davx", 'N', 'N', 10, 10, 10, 0, 0, scale_only},
    {"davx", 'N', 'N', 11, 10, 10, 0, 1, scale_only},
    {"davx", 'N', 'N', 10, 10, 10, nan_v, 1, small_matrix},  // NaN is not zero
    // sgemm_avx
    {"savx", 'T', 'N', 40, 40, 64, 1, 1, blocked},  // 40 > 30
    {"savx", 'N', 'N', 40, 40, 64, 1, 1, small_matrix},
    {"savx", 'N', 'N', 50, 50, 128, 1, 1, small_matrix},
    {"savx", 'N', 'N', 51, 50, 128, 1, 1, blocked},
    {"savx", 'N', 'N', 50, 50, 129, 1, 1, blocked},
    {"savx", 'C', 'N', 30, 30, 128, 1, 1, small_matrix},
    {"savx", 'C', 'N', 31, 30, 128, 1, 1, blocked},
    {"savx", 'N', 'N', 7, 60, 7, 1, 1, small_matrix},
    {"savx", 'N', 'N', 7, 60, 8, 1, 1, unpacked},   // m below mr 8
    {"savx", 'N', 'N', 8, 60, 7, 1, 1, blocked},
    {"savx", 'N', 'N', 60, 4, 4, 1, 1, small_matrix},
    {"savx", 'N', 'N', 60, 5, 4, 1, 1, unpacked},   // n below nr 8
    {"savx", 'N', 'N', 60, 60, 3, 1, 1, unpacked},  // k below ku 4
    {"savx", 'N', 'N', 60, 60, 4, 1, 1, blocked},
    {"savx", 'N', 'N', 10, 10, 10, 0, 1, small_k},
    {"savx", 'N', 'N', 20, 20, 20, 0, 0, scale_only},
    {"savx", 'N', 'N', 10, 10, 10, -0.0, 1, small_k},  // -0 is zero
};

template <class T>
struct entry {
    const char* tag;
    gemm_fn<T> fn;
};

std::vector<entry<double>> d_entries() {
    return {{"avx", qvr::dgemm_avx}, {"sse42", qvr::dgemm_sse42}, {"ssse3", qvr::dgemm_ssse3}};
}
std::vector<entry<float>> s_entries() {
    return {{"avx", qvr::sgemm_avx}, {"sse42", qvr::sgemm_sse42}, {"ssse3", qvr::sgemm_ssse3}};
}

// Calls the entry on the row's shape (odd leading dimensions, guard pages),
// checks the road and the product against the long-double reference.
template <class T>
void check_row(const entry<T>& e, const road_case& r, uint32_t seed) {
    SCOPED_TRACE(::testing::Message() << e.tag << (sizeof(T) == 4 ? " s" : " d") << " " << r.ta << r.tb
                                      << " m=" << r.m << " n=" << r.n << " k=" << r.k << " alpha=" << r.alpha
                                      << " beta=" << r.beta << " want " << road_name(r.road));
    qvr_test::gemm_operands<T> ops({r.ta, r.tb, r.m, r.n, r.k, 1, 2, 1}, seed);
    const T alpha = T(r.alpha), beta = T(r.beta);
    auto g = ops.args(alpha, beta);
    std::vector<long double> ref, bound;
    qvr_test::reference_gemm(g, ref, &bound);
    const char ta[2] = {r.ta, 0}, tb[2] = {r.tb, 0};
    const qvr_int m = r.m, n = r.n, k = r.k, lda = ops.lda(), ldb = ops.ldb(), ldc = ops.ldc();
    {
        road_log log;
        e.fn(ta, tb, &m, &n, &k, &alpha, ops.a(), &lda, ops.b(), &ldb, &beta, ops.c(), &ldc);
        ASSERT_EQ(road_log::roads().size(), 1u);
        EXPECT_STREQ(road_name(road_log::roads()[0]), road_name(r.road));
    }
    if (alpha == T(0) && beta == T(1)) {
        ASSERT_TRUE(qvr_test::same_bits(ops.c(), ops.initial_c(), r.m, r.n, ldc, ldc));
    } else {
        ASSERT_TRUE(qvr_test::near_reference(ops.c(), ldc, ref, bound, r.m, r.n, r.k));
    }
    ASSERT_TRUE(ops.padding_untouched());
}

template <class T>
void run_rows(const std::vector<entry<T>>& entries, char letter) {
    uint32_t seed = 3;
    qvr_test::for_each_runnable(entries, [&](const entry<T>& e) {
        const std::string tag = e.tag;
        if (tag == "avx") {
            for (const auto& r : avx_rows)
                if (r.entry[0] == letter) check_row(e, r, seed++);
        } else {
            for (const auto& r : sse_rows) check_row(e, r, seed++);
        }
    });
}

TEST(OlderEntry, RoadsAroundThresholdsDouble) { run_rows(d_entries(), 'd'); }
TEST(OlderEntry, RoadsAroundThresholdsSingle) { run_rows(s_entries(), 's'); }

// Every entry over shapes that reach each road, every transpose, and the
// scalar cases whose outcome the scalars decide (NaN and Inf in C with beta
// 0, NaN scalars, alpha -0).
template <class T>
void special_and_general(const std::vector<entry<T>>& entries) {
    const qvr_test::gemm_shape shapes[] = {
        {'N', 'N', 3, 4, 5, 0, 0, 0},      {'T', 'T', 9, 9, 9, 1, 1, 1},     {'T', 'N', 30, 30, 5, 2, 1, 3},
        {'N', 'T', 67, 45, 140, 1, 0, 1},  {'C', 'N', 5, 70, 300, 0, 3, 0},  {'N', 'C', 130, 7, 33, 1, 1, 1},
        {'T', 'T', 61, 59, 257, 1, 1, 1},
    };
    qvr_test::for_each_runnable(entries, [&](const entry<T>& e) {
        uint32_t seed = 11;
        for (const auto& s : shapes) {
            for (const auto& sc : qvr_test::gemm_special_cases<T>()) {
                SCOPED_TRACE(::testing::Message() << e.tag << " " << qvr_test::gemm_shape_name(s) << " " << sc.name);
                qvr_test::gemm_operands<T> ops(s, seed++);
                if (sc.poison_c) ops.poison_c();
                const char ta[2] = {s.transa, 0}, tb[2] = {s.transb, 0};
                const qvr_int m = s.m, n = s.n, k = s.k, lda = ops.lda(), ldb = ops.ldb(), ldc = ops.ldc();
                e.fn(ta, tb, &m, &n, &k, &sc.alpha, ops.a(), &lda, ops.b(), &ldb, &sc.beta, ops.c(), &ldc);
                // dgemm_avx sends m = k in {9, 12} with beta 0 to its small-matrix
                // front whatever alpha is, and the front stores alpha times the
                // sum: with alpha zero C becomes zero of either sign.
                const bool front_stores_alpha_sum = std::string(e.tag) == "avx" && sizeof(T) == 8 && s.m == s.k &&
                                                    (s.m == 9 || s.m == 12) && sc.beta == T(0) && sc.alpha == T(0);
                if (front_stores_alpha_sum) {
                    for (int64_t j = 0; j < s.n; ++j)
                        for (int64_t i = 0; i < s.m; ++i) ASSERT_EQ(ops.c()[i + j * ldc], T(0)) << i << "," << j;
                } else {
                    ASSERT_TRUE(qvr_test::special_invariant(sc, ops.initial_c(), ops.c(), s.m, s.n, ldc));
                }
                ASSERT_TRUE(ops.padding_untouched());
            }
            for (double beta : {0.0, 1.0, -0.75}) {
                qvr_test::gemm_operands<T> ops(s, seed++);
                const T alpha = T(1.25), b = T(beta);
                auto g = ops.args(alpha, b);
                std::vector<long double> ref, bound;
                qvr_test::reference_gemm(g, ref, &bound);
                const char ta[2] = {s.transa, 0}, tb[2] = {s.transb, 0};
                const qvr_int m = s.m, n = s.n, k = s.k, lda = ops.lda(), ldb = ops.ldb(), ldc = ops.ldc();
                e.fn(ta, tb, &m, &n, &k, &alpha, ops.a(), &lda, ops.b(), &ldb, &b, ops.c(), &ldc);
                ASSERT_TRUE(qvr_test::near_reference(ops.c(), ldc, ref, bound, s.m, s.n, s.k))
                    << e.tag << " " << qvr_test::gemm_shape_name(s) << " beta " << beta;
            }
        }
        // m or n below 1: nothing is touched, not even by beta.
        qvr_test::gemm_operands<T> ops({'N', 'N', 4, 4, 4, 0, 0, 0});
        const T alpha = T(1), beta = T(0.5);
        const qvr_int zero = 0, four = 4, ld = ops.ldc();
        e.fn("N", "N", &zero, &four, &four, &alpha, ops.a(), &ld, ops.b(), &ld, &beta, ops.c(), &ld);
        e.fn("N", "N", &four, &zero, &four, &alpha, ops.a(), &ld, ops.b(), &ld, &beta, ops.c(), &ld);
        ASSERT_TRUE(qvr_test::same_bits(ops.c(), ops.initial_c(), 4, 4, ld, ld));
    });
}

TEST(OlderEntry, ProductsAndScalarCasesDouble) { special_and_general(d_entries()); }
TEST(OlderEntry, ProductsAndScalarCasesSingle) { special_and_general(s_entries()); }

// The switches: k selects the kernel of that inner dimension; k above 10
// changes nothing.
TEST(OlderEntry, SmallKSwitches) {
    struct sw {
        const char* tag;
        gemm_fn<double> d;
        gemm_fn<float> s;
    };
    const std::vector<sw> all = {{"avx", qvr::dgemm_small_k_avx, qvr::sgemm_small_k_avx},
                                 {"sse42", qvr::dgemm_small_k_sse42, qvr::sgemm_small_k_sse42},
                                 {"ssse3", qvr::dgemm_small_k_ssse3, qvr::sgemm_small_k_ssse3}};
    qvr_test::for_each_runnable(all, [&](const sw& w) {
        for (int64_t k : {1, 6, 10, 11}) {
            SCOPED_TRACE(::testing::Message() << w.tag << " k=" << k);
            qvr_test::gemm_operands<double> d({'T', 'N', 7, 5, k, 1, 1, 1}, uint32_t(k));
            qvr_test::gemm_operands<float> s({'N', 'T', 5, 9, k, 1, 1, 1}, uint32_t(k + 50));
            const double da = -0.5, db = 1;
            const float sa = 2, sb = 1;
            std::vector<long double> dref, dbound, sref, sbound;
            qvr_test::reference_gemm(d.args(da, db), dref, &dbound);
            qvr_test::reference_gemm(s.args(sa, sb), sref, &sbound);
            const qvr_int m = 7, n = 5, kk = k, dlda = d.lda(), dldb = d.ldb(), dldc = d.ldc();
            w.d("T", "N", &m, &n, &kk, &da, d.a(), &dlda, d.b(), &dldb, &db, d.c(), &dldc);
            const qvr_int sm = 5, sn = 9, slda = s.lda(), sldb = s.ldb(), sldc = s.ldc();
            w.s("N", "T", &sm, &sn, &kk, &sa, s.a(), &slda, s.b(), &sldb, &sb, s.c(), &sldc);
            if (k > 10) {
                ASSERT_TRUE(qvr_test::same_bits(d.c(), d.initial_c(), 7, 5, dldc, dldc));
                ASSERT_TRUE(qvr_test::same_bits(s.c(), s.initial_c(), 5, 9, sldc, sldc));
                continue;
            }
            ASSERT_TRUE(qvr_test::near_reference(d.c(), dldc, dref, dbound, 7, 5, k));
            ASSERT_TRUE(qvr_test::near_reference(s.c(), sldc, sref, sbound, 5, 9, k));
        }
    });
}

}  // namespace
