// The complex GEMM entries of the baseline path and of reproducible mode
// (cgemm_sse2, cgemm_cnr, zgemm_sse2, zgemm_cnr) against a model of their
// blocking: the packed rows and columns by the kernels' running pair with the
// tail depth block first (beta there) and the full blocks added after, the
// edge rows through the unpacked routine once per depth block, the edge
// columns through the member's GEMV (or the unpacked routine for transb C).
// Shapes cross every boundary of the blocking; every transposition pair,
// lower case too; guard pages and odd leading dimensions show that nothing
// outside C's block is written; one scalar table for the alpha and beta
// cases; a failing work buffer gives the unpacked routine's result.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <type_traits>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "blas/level2/level2_dispatch.h"
#include "blas/level3/cgemm_baseline_parts.h"
#include "blas/level3/level3_dispatch.h"
#include "blas/level3/zgemm_baseline_parts.h"
#include "common/complex_gemm_model.h"
#include "common/complex_gemm_operands.h"
#include "common/gemm_fixtures.h"
#include "common/guard_page.h"
#include "service/test_seams.h"

namespace {

using namespace qvr_test;
using qvr_int = int64_t;

template <class T>
using entry_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *, const T *,
                          const T *, const qvr_int *, const T *, const qvr_int *, const T *, T *, const qvr_int *);
template <class T>
using gemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const T *, const T *, const qvr_int *,
                         const T *, const qvr_int *, const T *, T *, const qvr_int *, qvr_len);

template <class T>
struct entry_member {
    const char *name;
    entry_fn<T> entry;
    gemv_fn<T> gemv;
    int64_t row_group;
};

const entry_member<float> c_members[] = {
    {"cgemm_sse2", qvr::cgemm_sse2, qvr::cgemv_sse2, 4},
    {"cgemm_cnr", qvr::cgemm_cnr, qvr::cgemv_cnr, 4},
};
const entry_member<double> z_members[] = {
    {"zgemm_sse2", qvr::zgemm_sse2, qvr::zgemv_sse2, 2},
    {"zgemm_cnr", qvr::zgemm_cnr, qvr::zgemv_cnr, 2},
};

template <class T>
void call(entry_fn<T> f, const cgemm_args<T> &g) {
    const T al[2] = {g.alpha.re, g.alpha.im}, be[2] = {g.beta.re, g.beta.im};
    f(&g.transa, &g.transb, &g.m, &g.n, &g.k, al, g.a, &g.lda, g.b, &g.ldb, be, g.c, &g.ldc);
}

// The model's parts for a member: the unpacked routine by its model, the edge
// columns by the member's GEMV on the model's C.
template <class T>
entry_model_parts<T> parts_for(const entry_member<T> &mb, bool buffer_fails = false) {
    entry_model_parts<T> p;
    p.row_group = mb.row_group;
    p.buffer_fails = buffer_fails;
    if constexpr (std::is_same_v<T, float>)
        p.unpacked = [](const cgemm_args<T> &g) { model_cgemm_unpacked(g); };
    else
        p.unpacked = [](const cgemm_args<T> &g) { model_zgemm_unpacked_baseline(g); };
    p.gemv_column = [f = mb.gemv](const cgemm_args<T> &g, int64_t jj) {
        const bool an = cop_of(g.transa) == cop::none, bn = cop_of(g.transb) == cop::none;
        const qvr_int rows = an ? g.m : g.k, cols = an ? g.k : g.m, one = 1;
        const T al[2] = {g.alpha.re, g.alpha.im}, be[2] = {g.beta.re, g.beta.im};
        const T *x = bn ? g.b + 2 * jj * g.ldb : g.b + 2 * jj;
        f(&g.transa, &rows, &cols, al, g.a, &g.lda, x, bn ? &one : &g.ldb, be, g.c + 2 * jj * g.ldc, &one, 1);
    };
    return p;
}

template <class T>
void check_shape(const entry_member<T> &mb, const cx_shape &s, cx<T> alpha, cx<T> beta, bool poison = false) {
    SCOPED_TRACE(std::string(mb.name) + " " + cx_shape_name(s));
    cx_operands<T> op(s, 1 + static_cast<uint64_t>(s.m * 7 + s.n * 3 + s.k));
    if (poison) op.poison_c();
    model_complex_gemm_entry(op.model_args(alpha, beta), parts_for(mb));
    call(mb.entry, op.args(alpha, beta));
    EXPECT_TRUE(op.matches_model());
}

const char all_opts[] = {'N', 'T', 'C'};

// Every transposition pair on shapes that cross the row group, the column
// group, the depth block (tail alone, tail of one step, exact blocks) and
// both edges at once; lower case on a few.
template <class T>
void transposition_pairs(const entry_member<T> &mb, const std::vector<std::array<qvr_int, 3>> &dims) {
    const cx<T> alpha{T(0.75), T(-1.25)};
    const cx<T> betas[] = {{T(0.5), T(0.25)}, {T(0), T(0)}, {T(1), T(0)}};
    int q = 0;
    for (char ta : all_opts)
        for (char tb : all_opts)
            for (const auto &d : dims) {
                cx_shape s;
                s.transa = ta;
                s.transb = tb;
                s.m = d[0];
                s.n = d[1];
                s.k = d[2];
                s.pad_a = q % 3;
                s.pad_b = (q + 1) % 3;
                s.pad_c = 1 + q % 2;
                s.place = placement{q % 2 ? placement::guard_after : placement::guard_before, 0};
                if (q % 5 == 0) {
                    s.transa = static_cast<char>(ta - 'A' + 'a');
                    s.transb = static_cast<char>(tb - 'A' + 'a');
                }
                check_shape(mb, s, alpha, betas[q % 3], q % 3 == 1);
                ++q;
            }
}

TEST(ComplexGemmEntries, CgemmTranspositionPairs) {
    const std::vector<std::array<qvr_int, 3>> dims = {
        {3, 8, 8}, {4, 7, 64}, {4, 8, 7}, {5, 8, 65}, {6, 10, 125}, {12, 12, 129}, {7, 9, 64}};
    for (const auto &mb : c_members) transposition_pairs(mb, dims);
}

TEST(ComplexGemmEntries, ZgemmTranspositionPairs) {
    const std::vector<std::array<qvr_int, 3>> dims = {
        {3, 8, 8}, {4, 7, 64}, {5, 8, 65}, {4, 10, 125}, {5, 12, 129}, {3, 9, 7}};
    for (const auto &mb : z_members) transposition_pairs(mb, dims);
}

// The large rows of the shape table: the row block of 320, the panel of 2000
// columns (n = 1999: one panel and three edge columns; n = 2004: a panel of
// 2000 and one of 4), with a deep tail block.
TEST(ComplexGemmEntries, LargeBlocksAndPanels) {
    struct row {
        char ta, tb;
        qvr_int m, n, k;
    };
    const row c_rows[] = {{'N', 'N', 323, 10, 129}, {'C', 'T', 644, 8, 65}, {'T', 'C', 6, 1999, 8},
                          {'N', 'T', 5, 2004, 64}};
    const row z_rows[] = {{'N', 'N', 645, 10, 129}, {'T', 'C', 5, 2004, 65}, {'C', 'N', 4, 1999, 8}};
    for (const auto &mb : c_members)
        for (const row &r : c_rows) {
            cx_shape s{r.ta, r.tb, r.m, r.n, r.k, 1, 0, 1, {placement::guard_after, 0}};
            check_shape(mb, s, cx<float>{1.5f, 0.5f}, cx<float>{-0.5f, 0.75f});
        }
    for (const auto &mb : z_members)
        for (const row &r : z_rows) {
            cx_shape s{r.ta, r.tb, r.m, r.n, r.k, 0, 1, 1, {placement::guard_after, 0}};
            check_shape(mb, s, cx<double>{1.5, 0.5}, cx<double>{-0.5, 0.75});
        }
}

// One scalar table, each case with NaN and Inf in C: every alpha with every
// beta, on a shape with both edges and two depth blocks.
template <class T>
void scalar_table(const entry_member<T> &mb) {
    std::vector<cx<T>> alphas = special_alphas<T>(), betas = special_betas<T>();
    alphas.push_back({T(0.5), T(-1)});
    betas.push_back({T(1), T(0)});
    for (char tb : {'N', 'C'})
        for (const cx<T> alpha : alphas)
            for (const cx<T> beta : betas) {
                cx_shape s{'T', tb, 6, 10, 70, 1, 1, 1, {placement::guard_before, 0}};
                SCOPED_TRACE(::testing::Message() << "alpha=(" << alpha.re << "," << alpha.im << ") beta=("
                                                  << beta.re << "," << beta.im << ")");
                check_shape(mb, s, alpha, beta, true);
            }
}

TEST(ComplexGemmEntries, ScalarTable) {
    for (const auto &mb : c_members) scalar_table(mb);
    for (const auto &mb : z_members) scalar_table(mb);
}

// alpha zero reads neither A nor B, and no m or n reads anything: A and B
// point at an inaccessible page. beta zero does not read C: C holds NaN and
// comes out zero.
template <class T>
void unread_operands(const entry_member<T> &mb) {
    guarded_buffer fence(64);
    const T *nowhere = reinterpret_cast<const T *>(static_cast<const char *>(fence.data()) + 64);
    const qvr_int m = 5, n = 9, k = 12, ld = 5, zero = 0;
    std::vector<T> c(2 * 5 * 9, std::numeric_limits<T>::quiet_NaN());
    const T alpha[2] = {T(0), -T(0)}, beta0[2] = {T(0), T(0)}, beta[2] = {T(2), T(0)};
    mb.entry("N", "N", &m, &n, &k, alpha, nowhere, &ld, nowhere, &ld, beta0, c.data(), &ld);
    for (T x : c) EXPECT_EQ(x, T(0));
    std::vector<T> d(c.size(), T(3));
    mb.entry("C", "T", &m, &n, &k, alpha, nowhere, &ld, nowhere, &ld, beta, d.data(), &ld);
    for (std::size_t q = 0; q < d.size(); q += 2) {
        EXPECT_EQ(d[q], T(6));
        EXPECT_EQ(d[q + 1], T(6));
    }
    const T one[2] = {T(1), T(0)};
    mb.entry("N", "N", &zero, &n, &k, one, nowhere, &ld, nowhere, &ld, beta, d.data(), &ld);
    mb.entry("N", "N", &m, &zero, &k, one, nowhere, &ld, nowhere, &ld, beta, d.data(), &ld);
}

TEST(ComplexGemmEntries, OperandsThatAreNotRead) {
    for (const auto &mb : c_members) unread_operands(mb);
    for (const auto &mb : z_members) unread_operands(mb);
}

// Without a work buffer the entries give the unpacked routine's result on the
// whole problem and print nothing. The request itself: 512 nb + 189,696
// bytes (single) or 1024 nb + 353,536 (double) for panels of nb = min(n, 2000)
// columns, aligned to 128.
std::vector<std::pair<uint64_t, int32_t>> &requests() {
    static std::vector<std::pair<uint64_t, int32_t>> r;
    return r;
}
void observe(uint64_t size, int32_t alignment, bool) { requests().push_back({size, alignment}); }

template <class T>
void failing_buffer(const entry_member<T> &mb, char ta, char tb, uint64_t per_column, uint64_t fixed) {
    cx_shape s{ta, tb, 9, 13, 70, 1, 1, 1, {placement::guard_after, 0}};
    cx_operands<T> op(s, 4);
    const cx<T> alpha{T(0.5), T(1)}, beta{T(0.25), T(-1)};
    model_complex_gemm_entry(op.model_args(alpha, beta), parts_for(mb, true));
    requests().clear();
    qvr::test_seams::set_work_buffer_observer(&observe);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        work_buffer_failure fail;
        call(mb.entry, op.args(alpha, beta));
    }
    const std::string out = ::testing::internal::GetCapturedStdout(), err = ::testing::internal::GetCapturedStderr();
    qvr::test_seams::set_work_buffer_observer(nullptr);
    EXPECT_TRUE(op.matches_model()) << mb.name;
    EXPECT_EQ(out + err, "") << mb.name;
    ASSERT_EQ(requests().size(), 1u) << mb.name;
    EXPECT_EQ(requests()[0].first, per_column * 13 + fixed) << mb.name;
    EXPECT_EQ(requests()[0].second, 128) << mb.name;
}

TEST(ComplexGemmEntries, FailingWorkBufferGivesTheUnpackedResult) {
    for (const auto &mb : c_members) failing_buffer(mb, 'N', 'T', 512, 189696);
    for (const auto &mb : z_members) failing_buffer(mb, 'C', 'N', 1024, 353536);
}

// The reproducible members give the same bits with every operand shifted by
// 8 bytes (the sse2 members too, as their routines never look at an address,
// except through the GEMV of the edge columns).
template <class T>
void shifted_operands(const entry_member<T> &mb, bool with_gemv_edge) {
    for (char ta : all_opts)
        for (char tb : all_opts) {
            const qvr_int n = with_gemv_edge ? 11 : 12;
            cx_shape s{ta, tb, 7, n, 77, 1, 0, 1, {placement::shifted, 0}};
            cx_operands<T> a(s, 21);
            s.place.shift = 8 / static_cast<int64_t>(sizeof(T));
            cx_operands<T> b(s, 21);
            call(mb.entry, a.args({T(0.5), T(-2)}, {T(1.5), T(0.5)}));
            call(mb.entry, b.args({T(0.5), T(-2)}, {T(1.5), T(0.5)}));
            EXPECT_TRUE(same_bits<T>(a.c(), b.c(), 2 * s.m, s.n, 2 * a.ldc(), 2 * b.ldc()))
                << mb.name << " " << cx_shape_name(s);
        }
}

TEST(ComplexGemmEntries, ShiftedOperandsSameBits) {
    shifted_operands(c_members[1], true);
    shifted_operands(z_members[1], true);
    shifted_operands(c_members[0], false);
    shifted_operands(z_members[0], false);
}

}  // namespace
