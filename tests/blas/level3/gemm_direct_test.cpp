// The direct GEMM road of the real families on the wide paths: the kernel
// tables, the drivers' block plan and their own handling of empty problems,
// alpha 0 and k = 0, and the results of drivers and kernels against the
// long-double reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level3/gemm_direct.h"
#include "blas/level3/l3_types.h"
#include "common/bits.h"
#include "common/cpu_paths.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "common/guard_page.h"
#include "common/members.h"

// The block loops are plain code: compiled here, they run with recording
// kernels.
#define QVR_PATH_NS gd_plan
#include "blas/level3/gemm_direct_impl.h"
#undef QVR_PATH_NS

namespace {

using namespace qvr_test;

template <class T>
using driver_fn = typename qvr::l3_callbacks<T>::block_driver_fn;
template <class T>
using kernel_fn = qvr::gemm_direct_kernel_fn<T>;

enum { nn = 0, nt = 1, tn = 2, tt = 3 };
enum { b0 = 0, b1 = 1, bg = 2 };

template <class T>
struct direct_family {
    const char* tag;
    const char* name;
    driver_fn<T> driver;
    const qvr::gemm_direct_kernel_tables<T>* tables;
    kernel_fn<T> kernel[3][4];  // beta case by loop case
};

#define GD_KERNELS_(p, bs, tag)                                                                      \
    {                                                                                                \
        qvr::p##gemm_direct_nn_##bs##_##tag, qvr::p##gemm_direct_nt_##bs##_##tag,                     \
            qvr::p##gemm_direct_tn_##bs##_##tag, qvr::p##gemm_direct_tt_##bs##_##tag                  \
    }
const direct_family<double> d_families[] = {
    {"avx512", "dgemm_direct_driver_avx512", qvr::dgemm_direct_driver_avx512, &qvr::dgemm_direct_kernel_tables_avx512,
     {GD_KERNELS_(d, beta0, avx512), GD_KERNELS_(d, beta1, avx512), GD_KERNELS_(d, betag, avx512)}},
    {"avx512m", "dgemm_direct_driver_avx512m", qvr::dgemm_direct_driver_avx512m,
     &qvr::dgemm_direct_kernel_tables_avx512m,
     {GD_KERNELS_(d, beta0, avx512m), GD_KERNELS_(d, beta1, avx512m), GD_KERNELS_(d, betag, avx512m)}},
    {"avx2", "dgemm_direct_driver_avx2", qvr::dgemm_direct_driver_avx2, &qvr::dgemm_direct_kernel_tables_avx2,
     {GD_KERNELS_(d, beta0, avx2), GD_KERNELS_(d, beta1, avx2), GD_KERNELS_(d, betag, avx2)}},
};
const direct_family<float> s_families[] = {
    {"avx512", "sgemm_direct_driver_avx512", qvr::sgemm_direct_driver_avx512, &qvr::sgemm_direct_kernel_tables_avx512,
     {GD_KERNELS_(s, beta0, avx512), GD_KERNELS_(s, beta1, avx512), GD_KERNELS_(s, betag, avx512)}},
    {"avx512m", "sgemm_direct_driver_avx512m", qvr::sgemm_direct_driver_avx512m,
     &qvr::sgemm_direct_kernel_tables_avx512m,
     {GD_KERNELS_(s, beta0, avx512m), GD_KERNELS_(s, beta1, avx512m), GD_KERNELS_(s, betag, avx512m)}},
    {"avx2", "sgemm_direct_driver_avx2", qvr::sgemm_direct_driver_avx2, &qvr::sgemm_direct_kernel_tables_avx2,
     {GD_KERNELS_(s, beta0, avx2), GD_KERNELS_(s, beta1, avx2), GD_KERNELS_(s, betag, avx2)}},
};

template <class T> const auto& families();
template <> const auto& families<double>() { return d_families; }
template <> const auto& families<float>() { return s_families; }

// ---------------------------------------------------------------------------
// The call as a GEMM entry builds it: op(A) described as M x K and op(B) as
// K x N whatever the transposition, C as M x N; no block context.

template <class T>
struct direct_call {
    char ta, tb;
    qvr::l3_operation<T> op{};
    qvr::l3_matrix_desc a{}, b{}, c{};

    static int32_t code(char x) {
        if (x == 'T' || x == 't') return qvr::l3_trans_t;
        if (x == 'C' || x == 'c') return qvr::l3_trans_c;
        if (x == 'N' || x == 'n') return qvr::l3_trans_n;
        return qvr::l3_trans_unknown;
    }
    static qvr::l3_matrix_desc desc(const T* base, int64_t rows, int64_t cols, int64_t ld, char trans) {
        qvr::l3_matrix_desc d{};
        d.base = reinterpret_cast<char*>(const_cast<T*>(base));
        d.rows = rows;
        d.cols = cols;
        d.ld = ld;
        d.elem_size = sizeof(T);
        const int32_t t = code(trans);
        d.flags = t == qvr::l3_trans_t ? qvr::l3_flag_t : (t == qvr::l3_trans_c ? qvr::l3_flag_c : qvr::l3_flag_n);
        d.elem_addr = d.flags == qvr::l3_flag_n ? qvr::l3_elem_addr_n : qvr::l3_elem_addr_t;
        return d;
    }

    explicit direct_call(const gemm_args<T>& g) : ta(g.transa), tb(g.transb) {
        op.arg_side = op.arg_uplo = op.arg_diag = "N";
        op.arg_transa = &ta;
        op.arg_transb = &tb;
        op.alpha = g.alpha;
        op.beta = g.beta;
        op.side = qvr::l3_side_none;
        op.uplo = qvr::l3_uplo_none;
        op.diag = qvr::l3_diag_none;
        op.transa = code(g.transa);
        op.transb = code(g.transb);
        op.op = qvr::l3_op_gemm;
        a = desc(g.a, g.m, g.k, g.lda, g.transa);
        b = desc(g.b, g.k, g.n, g.ldb, g.transb);
        c = desc(g.c, g.m, g.n, g.ldc, 'N');
    }
    void run(driver_fn<T> driver) { driver(&op, &a, &b, &c, nullptr, nullptr); }
};

template <class T>
void run_driver(const direct_family<T>& f, const gemm_args<T>& g) {
    direct_call<T> call(g);
    call.run(f.driver);
}

template <class T>
std::string describe(const direct_family<T>& f, const gemm_args<T>& g) {
    return std::string(f.name) + " " + g.transa + g.transb + " m=" + std::to_string(g.m) + " n=" +
           std::to_string(g.n) + " k=" + std::to_string(g.k) + " alpha=" + std::to_string(double(g.alpha)) +
           " beta=" + std::to_string(double(g.beta));
}

// ---------------------------------------------------------------------------
// The tables: every formable slot holds the kernel of its case, in the table
// of its beta case; the slots the letters can never form are null.

template <class T>
void check_tables() {
    // slot -> loop case, -1 for a slot that cannot be formed
    const int expected[16] = {nn, nt, -1, nt, tn, tt, -1, tt, -1, -1, -1, -1, tn, tt, -1, tt};
    for (const auto& f : families<T>()) {
        const qvr::gemm_direct_kernel_table<T>* tables[3] = {&f.tables->beta0, &f.tables->beta1, &f.tables->betag};
        for (int bc = 0; bc < 3; ++bc)
            for (int s = 0; s < 16; ++s) {
                SCOPED_TRACE(std::string(f.name) + " beta case " + std::to_string(bc) + " slot " + std::to_string(s));
                if (expected[s] < 0)
                    EXPECT_EQ(tables[bc]->slot[s], nullptr);
                else
                    EXPECT_EQ(tables[bc]->slot[s], f.kernel[bc][expected[s]]);
            }
        // Twelve distinct kernels: no case or beta form stands in for another.
        for (int i = 0; i < 12; ++i)
            for (int j = i + 1; j < 12; ++j) EXPECT_NE(f.kernel[i / 4][i % 4], f.kernel[j / 4][j % 4]) << f.name;
    }
}

TEST(GemmDirectTables, SlotsHoldTheirCaseKernel) {
    check_tables<double>();
    check_tables<float>();
}

// ---------------------------------------------------------------------------
// The block plan, run with recording kernels: which table serves the first K
// block and which the rest, the slot the letters select, the block sizes and
// addresses, the loop order, and the driver's own exits.

namespace plan = gd_plan::direct;

struct kernel_call {
    int table;  // 0 beta 0, 1 beta 1, 2 general
    int slot;
    int64_t m, n, k;
    const double *alpha, *a;
    int64_t lda;
    const double* b;
    int64_t ldb;
    const double* beta;
    double* c;
    int64_t ldc;
};

std::vector<kernel_call>& calls() {
    static std::vector<kernel_call> v;
    return v;
}

template <int Table, int Slot>
void recorder(qvr_int m, qvr_int n, qvr_int k, const double* alpha, const double* a, qvr_int lda, const double* b,
              qvr_int ldb, const double* beta, double* c, qvr_int ldc) {
    calls().push_back({Table, Slot, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc});
}

template <int Table, int... S>
qvr::gemm_direct_kernel_table<double> recording_table(std::integer_sequence<int, S...>) {
    return {{&recorder<Table, S>...}};
}

const qvr::gemm_direct_kernel_tables<double> recording_tables = {
    recording_table<0>(std::make_integer_sequence<int, 16>()),
    recording_table<1>(std::make_integer_sequence<int, 16>()),
    recording_table<2>(std::make_integer_sequence<int, 16>())};

struct scale_record {
    int calls = 0;
    int64_t m = 0, n = 0, ldc = 0;
    double beta = 0;
    double* c = nullptr;
};

struct plan_run {
    scale_record scaled;
    std::vector<kernel_call> kernels;
};

// Operands that are never dereferenced: the recording kernels only keep the
// addresses.
double* const fake_a = reinterpret_cast<double*>(uintptr_t{0x100000});
double* const fake_b = reinterpret_cast<double*>(uintptr_t{0x200000});
double* const fake_c = reinterpret_cast<double*>(uintptr_t{0x300000});

plan_run run_plan(const plan::direct_blocking& blocking, char ta, char tb, int64_t m, int64_t n, int64_t k,
                  double alpha, double beta, int64_t lda = 5000, int64_t ldb = 7000, int64_t ldc = 9000) {
    gemm_args<double> g;
    g.transa = ta;
    g.transb = tb;
    g.m = m;
    g.n = n;
    g.k = k;
    g.alpha = alpha;
    g.beta = beta;
    g.a = fake_a;
    g.lda = lda;
    g.b = fake_b;
    g.ldb = ldb;
    g.c = fake_c;
    g.ldc = ldc;
    direct_call<double> call(g);
    plan_run r;
    calls().clear();
    plan::drive<double>(&call.op, &call.a, &call.b, &call.c, recording_tables, blocking,
                        [&](qvr_int sm, qvr_int sn, double sb, double* sc, qvr_int sldc) {
                            ++r.scaled.calls;
                            r.scaled.m = sm;
                            r.scaled.n = sn;
                            r.scaled.beta = sb;
                            r.scaled.c = sc;
                            r.scaled.ldc = sldc;
                        });
    r.kernels = calls();
    // Every kernel gets the addresses of the operation's own scalars.
    for (const auto& kc : r.kernels) {
        EXPECT_EQ(kc.alpha, &call.op.alpha);
        EXPECT_EQ(kc.beta, &call.op.beta);
    }
    return r;
}

TEST(GemmDirectPlan, SlotFromTheLetters) {
    struct row {
        char ta, tb;
        int slot;
    } rows[] = {{'N', 'N', 0}, {'n', 'n', 0}, {'X', ' ', 0}, {'N', 'T', 1}, {'N', 't', 1}, {'N', 'C', 3},
                {'q', 'c', 3}, {'T', 'N', 4}, {'t', 'x', 4}, {'T', 'T', 5}, {'t', 'C', 7}, {'C', 'N', 12},
                {'c', 'n', 12}, {'C', 't', 13}, {'c', 'c', 15}, {'T', 'c', 7}};
    for (const auto& r : rows) {
        const plan_run p = run_plan(plan::direct_blocking_d_avx512, r.ta, r.tb, 3, 2, 4, 1.0, 0.5);
        ASSERT_EQ(p.kernels.size(), 1u) << r.ta << r.tb;
        EXPECT_EQ(p.kernels[0].slot, r.slot) << r.ta << r.tb;
    }
}

TEST(GemmDirectPlan, FirstKBlockTakesTheBetaTableTheRestBetaOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct row {
        double beta;
        int first;
    } rows[] = {{0.0, b0}, {-0.0, b0}, {1.0, b1}, {0.5, bg}, {-1.0, bg}, {nan, bg}, {2.0, bg}};
    for (const auto& r : rows) {
        // K = 1000 on the avx512 NN rules: blocks 384, 308, 308.
        const plan_run p = run_plan(plan::direct_blocking_d_avx512, 'N', 'N', 10, 3, 1000, 1.0, r.beta);
        ASSERT_EQ(p.kernels.size(), 3u);
        EXPECT_EQ(p.scaled.calls, 0);
        EXPECT_EQ(p.kernels[0].table, r.first) << r.beta;
        EXPECT_EQ(p.kernels[1].table, b1) << r.beta;
        EXPECT_EQ(p.kernels[2].table, b1) << r.beta;
    }
    // A NaN alpha is not zero: the kernels run.
    const plan_run p = run_plan(plan::direct_blocking_d_avx512, 'N', 'N', 10, 3, 4, nan, 0.0);
    EXPECT_EQ(p.scaled.calls, 0);
    EXPECT_EQ(p.kernels.size(), 1u);
}

TEST(GemmDirectPlan, NothingToMultiplyAppliesBetaOnly) {
    struct row {
        int64_t m, n, k;
        double alpha;
        bool scaled;
    } rows[] = {
        {0, 5, 5, 1.0, false}, {5, 0, 5, 1.0, false}, {-1, 5, 5, 0.0, false}, {0, 0, 0, 0.0, false},
        {5, 4, 0, 1.0, true},  {5, 4, -3, 2.0, true}, {5, 4, 7, 0.0, true},   {5, 4, 7, -0.0, true},
    };
    for (double beta : {0.0, 1.0, 2.0}) {
        for (const auto& r : rows) {
            const plan_run p = run_plan(plan::direct_blocking_d_avx512, 'T', 'N', r.m, r.n, r.k, r.alpha, beta);
            EXPECT_TRUE(p.kernels.empty());
            EXPECT_EQ(p.scaled.calls, r.scaled ? 1 : 0) << r.m << " " << r.n << " " << r.k;
            if (r.scaled) {
                EXPECT_EQ(p.scaled.m, r.m);
                EXPECT_EQ(p.scaled.n, r.n);
                EXPECT_EQ(p.scaled.beta, beta);
                EXPECT_EQ(p.scaled.c, fake_c);
                EXPECT_EQ(p.scaled.ldc, 9000);
            }
        }
    }
}

TEST(GemmDirectPlan, BlockSizesAlongEachDimension) {
    // (rules, letters, dimension cut, its length, the blocks)
    enum dim { dk, dm, dn };
    struct row {
        const plan::direct_blocking* rules;
        char ta, tb;
        dim d;
        int64_t len;
        std::vector<int64_t> blocks;
    } rows[] = {
        {&plan::direct_blocking_d_avx512, 'N', 'N', dk, 1000, {384, 308, 308}},
        {&plan::direct_blocking_d_avx512, 'N', 'N', dk, 700, {350, 350}},
        {&plan::direct_blocking_d_avx512, 'N', 'N', dk, 384, {384}},
        {&plan::direct_blocking_d_avx512, 'N', 'N', dm, 10000, {4032, 5968}},
        {&plan::direct_blocking_d_avx512, 'N', 'N', dm, 7000, {3500, 3500}},
        {&plan::direct_blocking_d_avx512, 'N', 'N', dm, 8064, {4032, 4032}},
        {&plan::direct_blocking_d_avx512, 'N', 'N', dm, 6048, {6048}},
        {&plan::direct_blocking_d_avx512, 'N', 'N', dm, 9000, {4032, 4968}},
        {&plan::direct_blocking_d_avx512, 'N', 'N', dm, 20000, {4032, 4032, 4032, 3952, 3952}},
        {&plan::direct_blocking_d_avx512, 'N', 'N', dn, 200, {64, 64, 72}},
        {&plan::direct_blocking_d_avx512, 'N', 'N', dn, 120, {60, 60}},
        {&plan::direct_blocking_d_avx512, 'N', 'N', dn, 97, {49, 48}},
        {&plan::direct_blocking_s_avx512, 'N', 'N', dn, 100, {50, 50}},
        {&plan::direct_blocking_s_avx512, 'T', 'T', dn, 1000, {384, 308, 308}},
        {&plan::direct_blocking_s_avx512, 'N', 'N', dk, 1000, {384, 308, 308}},
        {&plan::direct_blocking_d_avx2, 'T', 'T', dk, 250, {96, 77, 77}},
        {&plan::direct_blocking_s_avx512m, 'T', 'T', dk, 500, {96, 96, 96, 96, 58, 58}},
        {&plan::direct_blocking_s_avx512m, 'T', 'N', dk, 500, {192, 154, 154}},
        {&plan::direct_blocking_s_avx512m, 'N', 'N', dk, 300, {128, 86, 86}},
        {&plan::direct_blocking_s_avx2, 'N', 'T', dn, 200, {48, 48, 48, 56}},
        {&plan::direct_blocking_s_avx2, 'N', 'N', dk, 1000, {256, 256, 244, 244}},
        {&plan::direct_blocking_s_avx2, 'C', 'N', dk, 1000, {256, 256, 244, 244}},
        {&plan::direct_blocking_d_avx2, 'C', 'N', dk, 1000, {192, 192, 192, 192, 116, 116}},
    };
    for (const auto& r : rows) {
        const int64_t m = r.d == dm ? r.len : 3, n = r.d == dn ? r.len : 2, k = r.d == dk ? r.len : 4;
        const plan_run p = run_plan(*r.rules, r.ta, r.tb, m, n, k, 1.0, 0.0);
        std::vector<int64_t> got;
        for (const auto& c : p.kernels) got.push_back(r.d == dk ? c.k : (r.d == dm ? c.m : c.n));
        EXPECT_EQ(got, r.blocks) << r.ta << r.tb << " dim " << r.d << " length " << r.len;
    }
}

// Every element of C is covered exactly once per K block, K blocks outermost
// then M then N, each call addressing its blocks of A, B and C as stored.
TEST(GemmDirectPlan, BlocksTileTheProblemInOrder) {
    const int64_t lda = 50000, ldb = 30000, ldc = 20000;
    for (char ta : {'N', 'T'})
        for (char tb : {'N', 'T'}) {
            const int64_t m = 9000, n = 700, k = 1000;
            const plan_run p = run_plan(plan::direct_blocking_d_avx512, ta, tb, m, n, k, 1.0, 0.5, lda, ldb, ldc);
            int64_t k0 = 0, i0 = 0, j0 = 0;
            for (const auto& c : p.kernels) {
                SCOPED_TRACE(std::string(1, ta) + tb + " at k0=" + std::to_string(k0) + " i0=" + std::to_string(i0) +
                             " j0=" + std::to_string(j0));
                EXPECT_EQ(c.table, k0 == 0 ? bg : b1);
                EXPECT_EQ(c.a, ta == 'T' ? fake_a + k0 + i0 * lda : fake_a + i0 + k0 * lda);
                EXPECT_EQ(c.b, tb == 'T' ? fake_b + j0 + k0 * ldb : fake_b + k0 + j0 * ldb);
                EXPECT_EQ(c.c, fake_c + i0 + j0 * ldc);
                EXPECT_EQ(c.lda, lda);
                EXPECT_EQ(c.ldb, ldb);
                EXPECT_EQ(c.ldc, ldc);
                j0 += c.n;
                if (j0 == n) {
                    j0 = 0;
                    i0 += c.m;
                    if (i0 == m) {
                        i0 = 0;
                        k0 += c.k;
                    }
                }
                ASSERT_LE(j0, n);
                ASSERT_LE(i0, m);
            }
            EXPECT_EQ(k0, k);
            EXPECT_EQ(i0, 0);
            EXPECT_EQ(j0, 0);
        }
}

// ---------------------------------------------------------------------------
// The members against the long-double reference.

template <class T>
class GemmDirect : public ::testing::Test {};
using precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(GemmDirect, precisions);

template <class T>
::testing::AssertionResult near_ref(const gemm_operands<T>& ops, const gemm_args<T>& before, int64_t k_bound) {
    std::vector<long double> ref, bound;
    reference_gemm(before, ref, &bound);
    return near_reference(ops.c(), ops.ldc(), ref, bound, before.m, before.n, k_bound);
}

// One driver call on fresh operands, compared with the reference computed on
// the C from before the call.
template <class T>
void check_driver(const direct_family<T>& f, const gemm_shape& s, T alpha, T beta, bool poison, uint32_t seed) {
    gemm_operands<T> ops(s, seed);
    if (poison) ops.poison_c();
    gemm_args<T> model = ops.model_args(alpha, beta);  // the reference reads this untouched copy of C
    const gemm_args<T> g = ops.args(alpha, beta);
    run_driver(f, g);
    SCOPED_TRACE(describe(f, g) + " " + gemm_shape_name(s));
    EXPECT_TRUE(near_ref(ops, model, s.k));
    EXPECT_TRUE(ops.padding_untouched());
}

template <class T>
std::vector<std::pair<T, T>> scalar_pairs() {
    const T nan = std::numeric_limits<T>::quiet_NaN();
    std::vector<std::pair<T, T>> v;
    for (T alpha : {T(1), T(-1), T(0.5), T(0), nan})
        for (T beta : {T(0), T(1), T(-1), T(0.5), nan}) v.push_back({alpha, beta});
    return v;
}

TYPED_TEST(GemmDirect, DriverMatchesReferenceAroundVectorWidths) {
    using T = TypeParam;
    const int64_t ms[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 24, 31, 32, 33, 40};
    const int64_t ns[] = {1, 2, 3, 4, 5, 7, 9};
    const int64_t ks[] = {1, 2, 3, 8, 17, 33};
    const auto pairs = scalar_pairs<T>();
    for_each_runnable(families<T>(), [&](const direct_family<T>& f) {
        uint32_t seed = 1;
        for (char ta : {'N', 'T'})
            for (char tb : {'N', 'T'})
                for (int64_t m : ms)
                    for (int64_t n : ns)
                        for (int64_t k : ks) {
                            gemm_shape s;
                            s.transa = ta;
                            s.transb = tb;
                            s.m = m;
                            s.n = n;
                            s.k = k;
                            // Odd and even leading dimensions; arrays against a
                            // guard page on either side.
                            s.pad_a = seed % 3;
                            s.pad_b = (seed / 3) % 2;
                            s.pad_c = seed % 2 ? 3 : 0;
                            s.place_c.kind = seed % 2 ? placement::guard_before : placement::guard_after;
                            s.place_a.kind = seed % 4 < 2 ? placement::guard_after : placement::guard_before;
                            const auto& sc = pairs[seed % pairs.size()];
                            check_driver(f, s, sc.first, sc.second, sc.second == T(0), seed);
                            ++seed;
                            if (::testing::Test::HasFailure()) return;
                        }
    });
}

// Several K, M and N blocks: later K blocks must add (beta 0 with NaN in C,
// a general beta), and long transposed strips pass the kernel's own chunking.
TYPED_TEST(GemmDirect, DriverMatchesReferenceOverManyBlocks) {
    using T = TypeParam;
    struct row {
        int64_t m, n, k;
    } rows[] = {{33, 200, 1000}, {9, 600, 150}, {191, 5, 300}, {6100, 2, 3}, {130, 100, 191}};
    for_each_runnable(families<T>(), [&](const direct_family<T>& f) {
        uint32_t seed = 7;
        for (char ta : {'N', 'T'})
            for (char tb : {'N', 'T'})
                for (const auto& r : rows)
                    for (T beta : {T(0), T(0.5), T(1)}) {
                        gemm_shape s;
                        s.transa = ta;
                        s.transb = tb;
                        s.m = r.m;
                        s.n = r.n;
                        s.k = r.k;
                        s.pad_a = 1;
                        s.pad_c = 1;
                        check_driver(f, s, T(-1), beta, beta == T(0), seed++);
                        if (::testing::Test::HasFailure()) return;
                    }
    });
}

// Scalars and C content whose outcome the scalars decide: beta 0 (either
// sign) drops NaN and Inf from C, NaN alpha or beta makes NaN, alpha 0 only
// applies beta.
TYPED_TEST(GemmDirect, SpecialScalars) {
    using T = TypeParam;
    for_each_runnable(families<T>(), [&](const direct_family<T>& f) {
        for (const auto& sc : gemm_special_cases<T>())
            for (int64_t m : {1, 7, 12, 13, 17, 33})
                for (char ta : {'N', 'T'}) {
                    gemm_shape s;
                    s.transa = ta;
                    s.transb = 'T';
                    s.m = m;
                    s.n = 5;
                    s.k = 9;
                    s.pad_c = 3;
                    gemm_operands<T> ops(s, 3);
                    if (sc.poison_c) ops.poison_c();
                    const gemm_args<T> g = ops.args(sc.alpha, sc.beta);
                    run_driver(f, g);
                    EXPECT_TRUE(special_invariant(sc, ops.initial_c(), ops.c(), m, s.n, ops.ldc()))
                        << describe(f, g);
                    EXPECT_TRUE(ops.padding_untouched()) << describe(f, g);
                }
    });
}

// With nothing to multiply the driver applies beta itself and reads neither
// A nor B (their bases are null here): beta 0 stores +0.0 over NaN and Inf,
// beta 1 leaves every bit, any other beta scales exactly. Columns short and
// long (the zero fill changes form above 12 rows), odd ldc, C against a
// guard page on either side.
TYPED_TEST(GemmDirect, NothingToMultiplyScalesC) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    struct scalars {
        T alpha;
        int64_t k;
    } reasons[] = {{T(0), 5}, {-T(0), 5}, {T(1), 0}, {nan, 0}, {T(2), -1}};
    for_each_runnable(families<T>(), [&](const direct_family<T>& f) {
        for (const auto& why : reasons)
            for (T beta : {T(0), -T(0), T(1), T(2), T(-0.5), nan})
                for (int64_t m : {1, 3, 8, 12, 13, 16, 17, 40})
                    for (auto side : {placement::guard_after, placement::guard_before}) {
                        gemm_shape s;
                        s.m = m;
                        s.n = 3;
                        s.k = 1;
                        s.pad_c = 1;
                        s.place_c.kind = side;
                        gemm_operands<T> ops(s, 5);
                        ops.poison_c();
                        gemm_args<T> g = ops.args(why.alpha, beta);
                        g.k = why.k;
                        g.a = nullptr;
                        g.b = nullptr;
                        run_driver(f, g);
                        for (int64_t j = 0; j < g.n; ++j)
                            for (int64_t i = 0; i < m; ++i) {
                                const T before = ops.initial_c()[i + j * g.ldc];
                                const T got = g.c[i + j * g.ldc];
                                T want = beta * before;
                                if (beta == T(0)) want = T(0);
                                if (beta == T(1)) want = before;
                                ASSERT_TRUE(same_bits(got, want, nan_rule::any))
                                    << describe(f, g) << " element " << i << "," << j << " got " << got;
                            }
                        EXPECT_TRUE(ops.padding_untouched()) << describe(f, g);
                    }
    });
}

// An empty C leaves everything untouched, whatever the scalars, and reads
// nothing.
TYPED_TEST(GemmDirect, EmptyProblemTouchesNothing) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    for_each_runnable(families<T>(), [&](const direct_family<T>& f) {
        for (int64_t m : {0, -2, 4})
            for (int64_t n : {0, -1, 3}) {
                if (m > 0 && n > 0) continue;
                for (T beta : {T(0), T(2), nan}) {
                    std::vector<T> c(16, nan);
                    gemm_args<T> g;
                    g.m = m;
                    g.n = n;
                    g.k = 4;
                    g.alpha = T(1);
                    g.beta = beta;
                    g.c = c.data();
                    g.ldc = 4;
                    run_driver(f, g);
                    for (T x : c) EXPECT_TRUE(std::isnan(x)) << describe(f, g);
                }
            }
    });
}

// "C" and "c" act as "T", "t" as "T", and any other letter as "N": the same
// kernels, so the same bits.
TYPED_TEST(GemmDirect, LettersSelectTheSameKernels) {
    using T = TypeParam;
    struct row {
        char ta, tb, as_a, as_b;
    } rows[] = {{'c', 'N', 'T', 'N'}, {'C', 'C', 'T', 'T'}, {'t', 'c', 'T', 'T'},
                {'X', 'C', 'N', 'T'}, {'n', 'q', 'N', 'N'}, {'N', 't', 'N', 'T'}};
    for_each_runnable(families<T>(), [&](const direct_family<T>& f) {
        for (const auto& r : rows) {
            gemm_shape s;
            s.transa = r.ta;
            s.transb = r.tb;
            s.m = 19;
            s.n = 6;
            s.k = 11;
            s.pad_a = 1;
            gemm_operands<T> ops(s, 11);
            gemm_args<T> g = ops.args(T(0.5), T(-1));
            run_driver(f, g);
            std::vector<T> got(ops.c(), ops.c() + ops.ldc() * s.n);
            ops.reset_c();
            g.transa = r.as_a;
            g.transb = r.as_b;
            run_driver(f, g);
            EXPECT_TRUE(same_bits(got.data(), ops.c(), s.m, s.n, ops.ldc(), ops.ldc()))
                << f.name << " " << r.ta << r.tb << " against " << r.as_a << r.as_b;
        }
    });
}

// The kernels called directly: the beta-0 form never reads C, the beta-1
// form never reads beta (NaN here), the general form scales C by beta; k up
// to a few hundred (a transposed A is taken in chunks).
TYPED_TEST(GemmDirect, KernelsKeepTheirBetaContract) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    for_each_runnable(families<T>(), [&](const direct_family<T>& f) {
        for (int lc = 0; lc < 4; ++lc)
            for (int bc = 0; bc < 3; ++bc)
                for (int64_t k : {1, 127, 128, 129, 300}) {
                    gemm_shape s;
                    s.transa = lc & 2 ? 'T' : 'N';
                    s.transb = lc & 1 ? 'T' : 'N';
                    s.m = 37;
                    s.n = 6;
                    s.k = k;
                    s.pad_a = 1;
                    s.pad_b = 2;
                    s.pad_c = 1;
                    gemm_operands<T> ops(s, 13);
                    if (bc == b0) ops.poison_c();
                    const T beta_passed = bc == bg ? T(-0.5) : nan;
                    const T beta_meant = bc == b0 ? T(0) : (bc == b1 ? T(1) : T(-0.5));
                    gemm_args<T> model = ops.model_args(T(0.5), beta_meant);
                    const gemm_args<T> g = ops.args(T(0.5), beta_passed);
                    f.kernel[bc][lc](g.m, g.n, g.k, &g.alpha, g.a, g.lda, g.b, g.ldb, &g.beta, g.c, g.ldc);
                    EXPECT_TRUE(near_ref(ops, model, k)) << f.name << " case " << lc << " beta case " << bc
                                                         << " k=" << k;
                    EXPECT_TRUE(ops.padding_untouched()) << f.name;
                }
    });
}

}  // namespace
