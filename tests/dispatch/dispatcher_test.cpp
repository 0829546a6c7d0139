// The dispatcher mechanism with families of its own: selection, the cached
// slot, forwarding, concurrent first calls, and the factorisation stubs.
#include <gtest/gtest.h>
#include <atomic>
#include <barrier>
#include <thread>
#include <vector>
#include "dispatch/cbwr.h"
#include "dispatch/cpu_type.h"
#include "dispatch/dispatch_define.h"
#include "dispatch/factor_stubs.h"
#include "dispatch_fixture.h"

// Members tell who ran: path tag * 1000 + the argument.
namespace fake {
enum tag { sse2 = 0, ssse3 = 2, sse42 = 3, avx = 4, avx2 = 5, avx512m = 6, avx512 = 7, cnr = 9 };
#define FAKE_MEMBER(fam, path) \
    int fam##_##path(const qvr_int* n) { return path * 1000 + static_cast<int>(*n); }
#define FAKE_FAMILY(fam)                                                                            \
    FAKE_MEMBER(fam, avx512) FAKE_MEMBER(fam, avx512m) FAKE_MEMBER(fam, avx2) FAKE_MEMBER(fam, avx) \
        FAKE_MEMBER(fam, sse42) FAKE_MEMBER(fam, ssse3) FAKE_MEMBER(fam, sse2)
FAKE_FAMILY(withcnr)
FAKE_MEMBER(withcnr, cnr)
FAKE_FAMILY(nocnr)
QVR_DISPATCH_DEFINE_CNR(withcnr, int, (const qvr_int* n), (n))
QVR_DISPATCH_DEFINE_NOCNR(nocnr, int, (const qvr_int* n), (n))

// A family whose two AVX-512 members are another family's kernels, named in
// the row: they answer 100000 above the path's own number.
int other_avx512(const qvr_int* n) { return 100000 + avx512 * 1000 + static_cast<int>(*n); }
int other_avx512m(const qvr_int* n) { return 100000 + avx512m * 1000 + static_cast<int>(*n); }
QVR_DISPATCH_DEFINE_LIST_NOCNR(listed, int, (const qvr_int* n), (n),
                               (other_avx512, other_avx512m, nocnr_avx2, nocnr_avx, nocnr_sse42, nocnr_ssse3,
                                nocnr_sse2))

// A family whose members take a hidden length that the dispatcher supplies.
struct lange_call {
    const char* norm;
    const qvr_int* m;
    qvr_len len;
    int path;
};
thread_local lange_call last_lange;
#define LANGE_MEMBER(path)                                                  \
    float lange_##path(const char* norm, const qvr_int* m, qvr_len len) {   \
        last_lange = {norm, m, len, path};                                  \
        return 0.5f * static_cast<int>(path);                                              \
    }
LANGE_MEMBER(avx512) LANGE_MEMBER(avx512m) LANGE_MEMBER(avx2) LANGE_MEMBER(avx) LANGE_MEMBER(sse42)
    LANGE_MEMBER(ssse3) LANGE_MEMBER(sse2)
QVR_DISPATCH_DEFINE_NOCNR_FWD(lange, float, (const char* norm, const qvr_int* m),
                              (const char* norm, const qvr_int* m, qvr_len len), (norm, m, 1))

void reset_slots() {
    withcnr_slot.store(nullptr);
    nocnr_slot.store(nullptr);
    listed_slot.store(nullptr);
    lange_slot.store(nullptr);
}
}  // namespace fake

namespace {

using namespace qvr_test;
using K = cpu_kind;

qvr::dispatch_members members(bool with_cnr) {
    using namespace fake;
    if (with_cnr)
        return {QVR_DISPATCH_MEMBER_(withcnr_avx512), QVR_DISPATCH_MEMBER_(withcnr_avx512m),
                QVR_DISPATCH_MEMBER_(withcnr_avx2),   QVR_DISPATCH_MEMBER_(withcnr_avx),
                QVR_DISPATCH_MEMBER_(withcnr_sse42),  QVR_DISPATCH_MEMBER_(withcnr_ssse3),
                QVR_DISPATCH_MEMBER_(withcnr_sse2),   QVR_DISPATCH_MEMBER_(withcnr_cnr)};
    return {QVR_DISPATCH_MEMBER_(nocnr_avx512), QVR_DISPATCH_MEMBER_(nocnr_avx512m),
            QVR_DISPATCH_MEMBER_(nocnr_avx2),   QVR_DISPATCH_MEMBER_(nocnr_avx),
            QVR_DISPATCH_MEMBER_(nocnr_sse42),  QVR_DISPATCH_MEMBER_(nocnr_ssse3),
            QVR_DISPATCH_MEMBER_(nocnr_sse2),   nullptr};
}

int call_selected(const qvr::dispatch_members& m, qvr_int n) {
    return reinterpret_cast<int (*)(const qvr_int*)>(qvr::dispatch_select(m))(&n);
}

class DispatcherTest : public DispatchStateTest {
protected:
    void SetUp() override {
        DispatchStateTest::SetUp();
        fake::reset_slots();
    }
    void TearDown() override {
        fake::reset_slots();
        DispatchStateTest::TearDown();
    }
    void use_fresh(const scripted_cpu& c, const dispatch_env& e = {}) {
        use(c, e);
        fake::reset_slots();
    }
};

TEST_F(DispatcherTest, SelectionTable) {
    struct row {
        const char* vendor;
        dispatch_env env;
        int index;
        int with_cnr, without_cnr;  // path tags of the chosen members
    };
    using namespace fake;
    const char* const maker = "GenuineVorpa";
    const row rows[] = {
        {maker, {}, 7, avx512, avx512},
        {maker, {{}, {}, "0"}, 0, sse2, sse2},
        {maker, {{}, {}, "2"}, 2, ssse3, ssse3},
        {maker, {{}, {}, "3"}, 3, sse42, sse42},
        {maker, {{}, {}, "4"}, 4, avx, avx},
        {maker, {{}, {}, "5"}, 5, avx2, avx2},
        {maker, {{}, {}, "6"}, 5, avx2, avx2},
        {maker, {{}, {}, "7"}, 7, avx512, avx512},
        {maker, {{}, {}, "8"}, 6, avx512m, avx512m},
        // The reproducible member replaces the two baseline paths whenever the
        // branch is not OFF, and only those.
        {maker, {"AUTO", {}, "0"}, 0, cnr, sse2},
        {maker, {"AUTO", {}, "2"}, 2, cnr, ssse3},
        {maker, {"AUTO", {}, "3"}, 3, sse42, sse42},
        {maker, {"COMPATIBLE", {}, {}}, 0, cnr, sse2},
        {maker, {"SSSE3", {}, {}}, 2, cnr, ssse3},
        {maker, {"SSE4_2", {}, {}}, 3, sse42, sse42},
        {maker, {"AVX2", {}, {}}, 5, avx2, avx2},
        {"AuthenticAMD", {}, 0, sse2, sse2},
        {"AuthenticAMD", {"AVX512", {}, {}}, 0, cnr, sse2},
        {"AuthenticAMD", {"COMPATIBLE", {}, {}}, 0, cnr, sse2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.vendor << " CBWR=" << r.env.cbwr.value_or("-")
                                          << " DEBUG=" << r.env.debug.value_or("-"));
        use_fresh(make_cpu(K::server, r.vendor), r.env);
        // The selection function on its own, then the generated dispatchers.
        EXPECT_EQ(call_selected(members(true), 5), r.with_cnr * 1000 + 5);
        EXPECT_EQ(call_selected(members(false), 6), r.without_cnr * 1000 + 6);
        EXPECT_EQ(qvr::qvr_cpu_type(), r.index);
        qvr_int n = 11;
        EXPECT_EQ(fake::withcnr_dispatch(&n), r.with_cnr * 1000 + 11);
        EXPECT_EQ(fake::nocnr_dispatch(&n), r.without_cnr * 1000 + 11);
        const int named_row = r.without_cnr == avx512 || r.without_cnr == avx512m ? 100000 : 0;
        EXPECT_EQ(fake::listed_dispatch(&n), named_row + r.without_cnr * 1000 + 11);
    }
}

TEST_F(DispatcherTest, SlotIsFilledOnceAndForwardsEverything) {
    use_fresh(make_cpu(K::server), {{}, {}, "4"});
    EXPECT_EQ(fake::withcnr_slot.load(), nullptr);
    qvr_int n = 3;
    EXPECT_EQ(fake::withcnr_dispatch(&n), fake::avx * 1000 + 3);
    EXPECT_EQ(fake::withcnr_slot.load(), QVR_DISPATCH_MEMBER_(fake::withcnr_avx));

    // A new decision elsewhere does not move a filled slot.
    use(make_cpu(K::server), {{}, {}, "7"});
    EXPECT_EQ(qvr::qvr_cpu_type(), 7);
    EXPECT_EQ(fake::withcnr_dispatch(&n), fake::avx * 1000 + 3);
    EXPECT_EQ(fake::nocnr_dispatch(&n), fake::avx512 * 1000 + 3);

    // The dispatcher that supplies a hidden length: the callers' arguments
    // arrive untouched, the length is 1.
    const char norm = 'F';
    const qvr_int m = 9;
    EXPECT_EQ(fake::lange_dispatch(&norm, &m), 3.5f);
    EXPECT_EQ(fake::last_lange.norm, &norm);
    EXPECT_EQ(fake::last_lange.m, &m);
    EXPECT_EQ(fake::last_lange.len, 1);
    EXPECT_EQ(fake::last_lange.path, 7);
}

TEST_F(DispatcherTest, ConcurrentFirstCallsAgree) {
    constexpr int threads = 15;
    struct round {
        K kind;
        const char* vendor;
        dispatch_env env;
        int index, tag;
    };
    const round rounds[] = {
        {K::server, "GenuineVorpa", {}, 7, fake::avx512},
        {K::manycore_e1, "GenuineVorpa", {}, 6, fake::avx512m},
        {K::sse42, "GenuineVorpa", {"AUTO", {}, {}}, 3, fake::sse42},
        {K::ssse3, "GenuineVorpa", {"AUTO", {}, {}}, 2, fake::cnr},
        {K::server, "AuthenticAMD", {"COMPATIBLE", {}, {}}, 0, fake::cnr},
        {K::server, "GenuineVorpa", {"AVX2", "AVX", {}}, 4, fake::avx},
    };
    for (int repeat = 0; repeat < 10; ++repeat)
        for (const round& r : rounds) {
            use_fresh(make_cpu(r.kind, r.vendor), r.env);
            std::vector<int> index(threads), result(threads);
            std::barrier start(threads);
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; ++t)
                pool.emplace_back([&, t] {
                    start.arrive_and_wait();
                    qvr_int n = t;
                    // Half the threads reach the index through the dispatcher.
                    if (t % 2) {
                        result[t] = fake::withcnr_dispatch(&n);
                        index[t] = qvr::qvr_cpu_type();
                    } else {
                        index[t] = qvr::qvr_cpu_type();
                        result[t] = fake::withcnr_dispatch(&n);
                    }
                });
            for (std::thread& th : pool) th.join();
            for (int t = 0; t < threads; ++t) {
                EXPECT_EQ(index[t], r.index) << "thread " << t;
                EXPECT_EQ(result[t], r.tag * 1000 + t) << "thread " << t;
            }
        }
}

// A factorisation that records what the stub passed.
struct factor_record {
    qvr_int thread = -1, step = -1;
    qvr_len uplo_len = -1;
    const void* a = nullptr;
};
factor_record seen;
qvr_int factor_result = 0;

qvr_int fake_getrf(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info,
                   const qvr_int* thread, const qvr_int* step) {
    seen = {*thread, *step, -1, a};
    *info = *m + *n + *lda;  // what a finished factorisation reports
    ipiv[0] = 1;
    return factor_result;
}
int32_t fake_potrf(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
                   const qvr_int* thread, const qvr_int* step, qvr_len uplo_len) {
    seen = {*thread, *step, uplo_len, a};
    *info = (*uplo == 'U') ? *n : -*n;
    return static_cast<int32_t>(factor_result);
}

TEST(FactorisationStubs, PassOnAndMarkAStoppedFactorisation) {
    struct row {
        qvr_int result, lu_info, chol_info;
    };
    const row rows[] = {{0, 2 + 3 + 4, 3}, {1, -1002, -1002}, {-5, -1002, -1002}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.result);
        factor_result = r.result;
        const qvr_int m = 2, n = 3, lda = 4;
        double a[12] = {};
        qvr_int ipiv[3] = {}, info = 77;
        EXPECT_EQ(qvr::getrf_blocked_stub<fake_getrf>(&m, &n, a, &lda, ipiv, &info), r.result);
        EXPECT_EQ(info, r.lu_info);
        EXPECT_EQ(seen.thread, 0);
        EXPECT_EQ(seen.step, 0);
        EXPECT_EQ(seen.a, a);
        EXPECT_EQ(ipiv[0], 1);

        float c[9] = {};
        const char uplo = 'U';
        info = 77;
        EXPECT_EQ(qvr::potrf_blocked_stub<fake_potrf>(&uplo, &n, c, &n, &info), r.result);
        EXPECT_EQ(info, r.chol_info);
        EXPECT_EQ(seen.thread, 0);
        EXPECT_EQ(seen.step, 0);
        EXPECT_EQ(seen.uplo_len, 1);
        EXPECT_EQ(seen.a, c);
    }
}

}  // namespace
