// The LAPACK wrappers in process: widening and narrowing of the integers,
// the hidden lengths, the pivot buffer (frame or work buffer, and what the
// caller's pivot array holds afterwards), and the choice between the size
// routing and the offload-aware entries. Messages and call lines are checked
// in lapack_messages_test; results through the shared library in
// lapack_shared_test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <mutex>
#include <vector>

#include "common/lapack_kit.h"
#include "interface/lapack_wrappers.h"
#include "lapack/lapack_internal.h"
#include "qvr_lapack.h"
#include "service/offload.h"
#include "service/test_seams.h"

namespace {

namespace kit = qvr_test::lapack;
using qvr::lapack_route;
using R = std::vector<lapack_route>;

// ---------------------------------------------------------------------------
// The six wrappers whose bodies are built later, against a recording body.

struct recorded {
    int calls = 0;
    const void* options[2] = {nullptr, nullptr};
    qvr_len lengths[2] = {0, 0};
    std::vector<qvr_int> ints;  // the 64-bit integers in argument order
    std::vector<const void*> arrays;
};
recorded g_rec;

qvr::lapack_pending_bodies recording_bodies() {
    qvr::lapack_pending_bodies b{};
    b.cgeev = [](const char* jl, const char* jr, const qvr_int* n, float* a, const qvr_int* lda, float* w, float* vl,
                 const qvr_int* ldvl, float* vr, const qvr_int* ldvr, float* work, const qvr_int* lwork, float* rwork,
                 qvr_int* info, qvr_len l1, qvr_len l2) {
        g_rec = {1, {jl, jr}, {l1, l2}, {*n, *lda, *ldvl, *ldvr, *lwork}, {a, w, vl, vr, work, rwork}};
        *info = 0x100000003;  // only the low 32 bits reach the caller
    };
    b.cheev = [](const char* jz, const char* ul, const qvr_int* n, float* a, const qvr_int* lda, float* w, float* work,
                 const qvr_int* lwork, float* rwork, qvr_int* info, qvr_len l1, qvr_len l2) {
        g_rec = {1, {jz, ul}, {l1, l2}, {*n, *lda, *lwork}, {a, w, work, rwork}};
        *info = -7;
    };
    b.ssyev = [](const char* jz, const char* ul, const qvr_int* n, float* a, const qvr_int* lda, float* w, float* work,
                 const qvr_int* lwork, qvr_int* info, qvr_len l1, qvr_len l2) {
        g_rec = {1, {jz, ul}, {l1, l2}, {*n, *lda, *lwork}, {a, w, work}};
        *info = 2;
    };
    b.cgesvd = [](const char* ju, const char* jv, const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda,
                  float* s, float* u, const qvr_int* ldu, float* vt, const qvr_int* ldvt, float* work,
                  const qvr_int* lwork, float* rwork, qvr_int* info, qvr_len l1, qvr_len l2) {
        g_rec = {1, {ju, jv}, {l1, l2}, {*m, *n, *lda, *ldu, *ldvt, *lwork}, {a, s, u, vt, work, rwork}};
        *info = 1;
    };
    b.dgesvd = [](const char* ju, const char* jv, const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda,
                  double* s, double* u, const qvr_int* ldu, double* vt, const qvr_int* ldvt, double* work,
                  const qvr_int* lwork, qvr_int* info, qvr_len l1, qvr_len l2) {
        g_rec = {1, {ju, jv}, {l1, l2}, {*m, *n, *lda, *ldu, *ldvt, *lwork}, {a, s, u, vt, work}};
        *info = 0;
    };
    b.sgesvd = [](const char* ju, const char* jv, const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda,
                  float* s, float* u, const qvr_int* ldu, float* vt, const qvr_int* ldvt, float* work,
                  const qvr_int* lwork, qvr_int* info, qvr_len l1, qvr_len l2) {
        g_rec = {1, {ju, jv}, {l1, l2}, {*m, *n, *lda, *ldu, *ldvt, *lwork}, {a, s, u, vt, work}};
        *info = 4;
    };
    return b;
}

class PendingBodies : public ::testing::Test {
protected:
    void SetUp() override {
        static const qvr::lapack_pending_bodies bodies = recording_bodies();
        qvr::test_seams::set_lapack_pending_bodies(&bodies);
        g_rec = {};
    }
    void TearDown() override { qvr::test_seams::set_lapack_pending_bodies(nullptr); }
    float f[64] = {};
    double d[64] = {};
};

TEST_F(PendingBodies, IntegersWidenOptionsPassByAddressWithLengthOneAndInfoNarrows) {
    const int32_t n = 5, m = 6, lda = 7, ld2 = 6, ld3 = 5, query = -1, lw = 0x7fffffff;
    int32_t info = 99;
    const char* v = "Vx";
    const char* nn = "n";

    qvr::cgeev_wrapper(v, nn, &n, f, &lda, f + 1, f + 2, &lda, f + 3, &ld3, f + 4, &query, f + 5, &info);
    EXPECT_EQ(g_rec.calls, 1);
    EXPECT_EQ(g_rec.options[0], v);
    EXPECT_EQ(g_rec.options[1], nn);
    EXPECT_EQ(g_rec.lengths[0], 1);
    EXPECT_EQ(g_rec.lengths[1], 1);
    EXPECT_EQ(g_rec.ints, (std::vector<qvr_int>{5, 7, 7, 5, -1}));
    EXPECT_EQ(g_rec.arrays, (std::vector<const void*>{f, f + 1, f + 2, f + 3, f + 4, f + 5}));
    EXPECT_EQ(info, 3);

    qvr::cheev_wrapper("V", "L", &n, f, &lda, f + 1, f + 2, &lw, f + 3, &info);
    EXPECT_EQ(g_rec.ints, (std::vector<qvr_int>{5, 7, 0x7fffffff}));
    EXPECT_EQ(g_rec.lengths[1], 1);
    EXPECT_EQ(info, -7);

    qvr::ssyev_wrapper("N", "U", &n, f, &lda, f + 1, f + 2, &query, &info);
    EXPECT_EQ(g_rec.ints, (std::vector<qvr_int>{5, 7, -1}));
    EXPECT_EQ(info, 2);

    qvr::cgesvd_wrapper("A", "s", &m, &n, f, &lda, f + 1, f + 2, &ld2, f + 3, &ld3, f + 4, &query, f + 5, &info);
    EXPECT_EQ(g_rec.ints, (std::vector<qvr_int>{6, 5, 7, 6, 5, -1}));
    EXPECT_EQ(g_rec.arrays, (std::vector<const void*>{f, f + 1, f + 2, f + 3, f + 4, f + 5}));
    EXPECT_EQ(info, 1);

    qvr::dgesvd_wrapper("O", "N", &m, &n, d, &lda, d + 1, d + 2, &ld2, d + 3, &ld3, d + 4, &lw, &info);
    EXPECT_EQ(g_rec.ints, (std::vector<qvr_int>{6, 5, 7, 6, 5, 0x7fffffff}));
    EXPECT_EQ(info, 0);

    qvr::sgesvd_wrapper("n", "A", &m, &n, f, &lda, f + 1, f + 2, &ld2, f + 3, &ld3, f + 4, &lw, &info);
    EXPECT_EQ(g_rec.ints, (std::vector<qvr_int>{6, 5, 7, 6, 5, 0x7fffffff}));
    EXPECT_EQ(info, 4);
}

TEST_F(PendingBodies, RejectedCallsNeverReachTheBody) {
    const int32_t n = 5, lda = 5, ldvl = 4, lw = 8;
    int32_t info = 0;
    qvr::cgeev_wrapper("V", "N", &n, f, &lda, f, f, &ldvl, f, &lda, f, &lw, f, &info);
    EXPECT_EQ(info, -8);
    const int32_t m = 2;
    qvr::cgesvd_wrapper("O", "O", &m, &m, f, &m, f, f, &m, f, &m, f, &lw, f, &info);
    EXPECT_EQ(info, -2);
    EXPECT_EQ(g_rec.calls, 0);
}

// ---------------------------------------------------------------------------
// Pivot buffers: up to 16 entries in the wrapper's frame, more from the
// work-buffer cache as one request of 8 bytes an entry, aligned to 128.

struct request {
    uint64_t size;
    int32_t alignment;
};
std::mutex g_requests_mutex;
std::vector<request> g_requests;
void observe(uint64_t size, int32_t alignment, bool) {
    std::lock_guard<std::mutex> lock(g_requests_mutex);
    g_requests.push_back({size, alignment});
}

class PivotBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        g_requests.clear();
        qvr::test_seams::set_work_buffer_observer(observe);
    }
    void TearDown() override { qvr::test_seams::set_work_buffer_observer(nullptr); }
    static std::vector<request> requests() {
        std::lock_guard<std::mutex> lock(g_requests_mutex);
        return g_requests;
    }
};

TEST_F(PivotBuffer, MoreThanSixteenPivotsComeFromTheCacheFirst) {
    struct row {
        const char* label;
        int entries;  // pivots the wrapper holds
        std::function<void()> call;
    };
    static std::vector<float> a, b, work;
    static std::vector<double> da, dwork;
    static std::vector<int32_t> ipiv;
    auto fill = [](int n) {
        auto m = kit::random_matrix<double>(n, n, n, static_cast<uint64_t>(n));
        da = m.data;
        a.assign(m.data.begin(), m.data.end());
        a.resize(static_cast<size_t>(2 * n * n), 0.25f);
        b.assign(static_cast<size_t>(4 * n), 1.0f);
        work.assign(static_cast<size_t>(64 * n), 0.0f);
        dwork.assign(static_cast<size_t>(64 * n), 0.0);
        ipiv.assign(static_cast<size_t>(n), 0);
    };
    const row rows[] = {
        {"dgetrf 20 x 10", 10,
         [&] {
             fill(20);
             int32_t m = 20, n = 10, info;
             dgetrf_(&m, &n, da.data(), &m, ipiv.data(), &info);
         }},
        {"dgetrf 16 x 16", 16,
         [&] {
             fill(16);
             int32_t n = 16, info;
             dgetrf_(&n, &n, da.data(), &n, ipiv.data(), &info);
         }},
        {"dgetrf 17 x 17", 17,
         [&] {
             fill(17);
             int32_t n = 17, info;
             dgetrf_(&n, &n, da.data(), &n, ipiv.data(), &info);
         }},
        {"sgetrf 17 x 40", 17,
         [&] {
             fill(40);
             int32_t m = 17, n = 40, info;
             sgetrf_(&m, &n, a.data(), &m, ipiv.data(), &info);
         }},
        {"sgesv 16", 16,
         [&] {
             fill(16);
             int32_t n = 16, one = 1, info;
             sgesv_(&n, &one, a.data(), &n, ipiv.data(), b.data(), &n, &info);
         }},
        {"cgesv 17", 17,
         [&] {
             fill(17);
             int32_t n = 17, one = 1, info;
             cgesv_(&n, &one, a.data(), &n, ipiv.data(), b.data(), &n, &info);
         }},
        {"dgetri 17", 17,
         [&] {
             fill(17);
             int32_t n = 17, lw = 64 * 17, info;
             dgetrf_(&n, &n, da.data(), &n, ipiv.data(), &info);
             g_requests.clear();
             dgetri_(&n, da.data(), &n, ipiv.data(), dwork.data(), &lw, &info);
         }},
        // A workspace query sets up no pivots at all.
        {"sgetri query 40", 0,
         [&] {
             fill(40);
             int32_t n = 40, lw = -1, info;
             sgetri_(&n, a.data(), &n, nullptr, work.data(), &lw, &info);
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        g_requests.clear();
        r.call();
        const auto got = requests();
        bool pivot_sized = false;
        for (const auto& q : got) pivot_sized |= q.size == static_cast<uint64_t>(r.entries) * 8 && q.alignment == 128;
        if (r.entries > 16) {
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.front().size, static_cast<uint64_t>(r.entries) * 8);
            EXPECT_EQ(got.front().alignment, 128);
        } else {
            EXPECT_FALSE(pivot_sized);
        }
    }
}

// ---------------------------------------------------------------------------
// The caller's pivots after calls that factorise nothing, or stop early.

constexpr int32_t k_sentinel = -424242;

class CallerPivots : public ::testing::Test {
protected:
    void TearDown() override {
        qvr::test_seams::force_offload_disabled(-1);
        qvr::test_seams::set_offload_active_flag(0);
    }
};

TEST_F(CallerPivots, ComeBackUnchangedWhereNothingWasFactorised) {
    // Rejected by the driver.
    {
        std::vector<float> a(25, 1.0f), b(5, 1.0f);
        std::vector<int32_t> ipiv(5, k_sentinel);
        int32_t n = 5, nrhs = -1, info = 0;
        sgesv_(&n, &nrhs, a.data(), &n, ipiv.data(), b.data(), &n, &info);
        EXPECT_EQ(info, -2);
        EXPECT_EQ(ipiv, std::vector<int32_t>(5, k_sentinel));
    }
    // Offload required and unavailable: the entry computes nothing (INFO
    // -1002); the matrices are large enough to ask for a session.
    qvr::test_seams::force_offload_disabled(0);
    qvr::test_seams::set_offload_active_flag(1);
    const int32_t big = 8192;
    {
        float* a = static_cast<float*>(std::calloc(static_cast<size_t>(big) * big, sizeof(float)));
        std::vector<float> b(big, 1.0f);
        std::vector<int32_t> ipiv(big, k_sentinel);
        int32_t one = 1, info = 0;
        qvr::qvr_ao_tls_set(1);
        sgesv_(&big, &one, a, &big, ipiv.data(), b.data(), &big, &info);
        EXPECT_EQ(info, -1002);
        EXPECT_EQ(ipiv, std::vector<int32_t>(big, k_sentinel));
        EXPECT_EQ(b, std::vector<float>(big, 1.0f));
        std::free(a);
    }
    {
        double* a = static_cast<double*>(std::calloc(static_cast<size_t>(big) * big, sizeof(double)));
        std::vector<int32_t> ipiv(big, k_sentinel);
        int32_t info = 0;
        qvr::qvr_ao_tls_set(0);
        dgetrf_(&big, &big, a, &big, ipiv.data(), &info);
        EXPECT_EQ(info, -1002);
        EXPECT_EQ(ipiv, std::vector<int32_t>(big, k_sentinel));
        std::free(a);
    }
}

TEST_F(CallerPivots, AStoppedFactorisationLeavesOnlyRealPivots) {
    const int32_t n = 300;
    auto m = kit::random_matrix<float>(n, n, n, 5);
    std::vector<float> b(n, 1.0f);
    std::vector<int32_t> ipiv(n, k_sentinel);
    int32_t one = 1, info = 0;
    kit::progress_recorder stop(1);
    sgesv_(&n, &one, m.ptr(), &n, ipiv.data(), b.data(), &n, &info);
    EXPECT_EQ(info, -1002);
    EXPECT_EQ(b, std::vector<float>(n, 1.0f));
    int set = 0, kept = 0;
    for (int32_t p : ipiv) {
        if (p == k_sentinel)
            ++kept;
        else if (p >= 1 && p <= n)
            ++set;
    }
    EXPECT_EQ(set + kept, n);  // nothing but pivots and the caller's values
    EXPECT_GT(kept, 0);
    EXPECT_GT(set, 0);
}

// ---------------------------------------------------------------------------
// Which road a wrapper takes: the size routing below the offload order, the
// offload-aware entry (offload off here, so it goes on to the same routing)
// from it. A progress stop at the first panel keeps the large calls short.

TEST(WrapperRoads, OffloadAwareEntryFromTheOffloadOrderOn) {
    struct row {
        const char* label;
        int32_t m, n;
        bool offload;
    };
    const row lu[] = {
        {"8192 x 8191", 8192, 8191, false}, {"8191 x 8192", 8191, 8192, false}, {"8192 x 8192", 8192, 8192, true}};
    double* da = static_cast<double*>(std::calloc(static_cast<size_t>(8192) * 8192, sizeof(double)));
    float* sa = static_cast<float*>(std::calloc(static_cast<size_t>(8192) * 8192 * 2, sizeof(float)));
    std::vector<int32_t> ipiv(8192, 0);
    for (const auto& r : lu) {
        for (char p : {'s', 'd', 'c'}) {
            SCOPED_TRACE(std::string(r.label) + " " + p);
            kit::route_recorder roads;
            kit::progress_recorder stop(1);
            int32_t info = 0;
            if (p == 's') sgetrf_(&r.m, &r.n, sa, &r.m, ipiv.data(), &info);
            if (p == 'd') dgetrf_(&r.m, &r.n, da, &r.m, ipiv.data(), &info);
            if (p == 'c') cgetrf_(&r.m, &r.n, sa, &r.m, ipiv.data(), &info);
            EXPECT_EQ(info, -1002);
            EXPECT_EQ(roads.roads(),
                      r.offload ? (R{lapack_route::offload, lapack_route::blocked}) : (R{lapack_route::blocked}));
        }
    }
    std::free(da);
    // Cholesky of a zero matrix stops at the first minor: cheap on any road.
    for (int32_t n : {6143, 6144}) {
        for (char p : {'s', 'c'}) {
            SCOPED_TRACE(std::to_string(n) + " " + p);
            std::memset(sa, 0, static_cast<size_t>(n) * n * 2 * sizeof(float));
            kit::route_recorder roads;
            int32_t info = 0;
            if (p == 's') spotrf_("U", &n, sa, &n, &info);
            if (p == 'c') cpotrf_("l", &n, sa, &n, &info);
            EXPECT_EQ(info, 1);
            auto got = roads.roads();
            ASSERT_FALSE(got.empty());
            if (n == 6144) {
                EXPECT_EQ(got.front(), lapack_route::offload);
                got.erase(got.begin());
            }
            EXPECT_EQ(got.size(), 1u);
            EXPECT_NE(got.front(), lapack_route::offload);
            EXPECT_NE(got.front(), lapack_route::small);
        }
    }
    std::free(sa);
}

// The factorisation wrappers install the default progress callback, and
// only into an empty slot.
TEST(WrapperProgress, DefaultCallbackIsInstalledOnlyWhereNoneIs) {
    const int32_t n = 100;
    auto m = kit::random_matrix<double>(n, n, n, 3);
    std::vector<int32_t> ipiv(n);
    int32_t info = 0;
    {
        kit::progress_recorder rec;  // installed first: the wrapper keeps it
        dgetrf_(&n, &n, m.ptr(), &n, ipiv.data(), &info);
        EXPECT_EQ(info, 0);
        EXPECT_FALSE(rec.calls().empty());
    }
    const auto previous = qvr::test_seams::replace_lapack_progress(nullptr);
    m = kit::random_matrix<double>(n, n, n, 3);
    dgetrf_(&n, &n, m.ptr(), &n, ipiv.data(), &info);
    const auto installed = qvr::test_seams::replace_lapack_progress(previous);
    EXPECT_EQ(installed, &qvr::lapack_progress_default);
    int32_t thread = 0, step = 1;
    EXPECT_EQ(qvr::lapack_progress_default(&thread, &step, "DGETRF", 6), 0);
}

}  // namespace
