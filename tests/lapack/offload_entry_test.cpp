// The offload-aware factorisation entries: the state each call leaves on its
// thread, the road it takes (a session around the blocked factorisation, or
// the size routing on the host), and what INFO says when nothing was
// factorised. The offload layer is scripted through its test switches:
// whether offload counts as enabled, whether a session can start, the
// active flag.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "common/lapack_kit.h"
#include "lapack/factor_routes.h"
#include "service/offload.h"

namespace {

using qvr::lapack_route;
using R = std::vector<lapack_route>;
namespace kit = qvr_test::lapack;

// A large array of zeros that costs only the pages a call touches.
template <class T> struct zero_matrix {
    T* data;
    explicit zero_matrix(qvr_int elements)
        : data(static_cast<T*>(std::calloc(static_cast<size_t>(elements), sizeof(T)))) {}
    ~zero_matrix() { std::free(data); }
    zero_matrix(const zero_matrix&) = delete;
    zero_matrix& operator=(const zero_matrix&) = delete;
};

class OffloadEntry : public ::testing::Test {
protected:
    void TearDown() override {
        qvr::test_seams::force_offload_disabled(-1);
        qvr::test_seams::set_offload_sessions_run(false);
        qvr::test_seams::set_offload_active_flag(0);
    }
    static void script(int32_t disabled, bool sessions, int32_t active, int32_t prior) {
        qvr::test_seams::force_offload_disabled(disabled);
        qvr::test_seams::set_offload_sessions_run(sessions);
        qvr::test_seams::set_offload_active_flag(active);
        qvr::qvr_ao_tls_set(prior);
    }
};

// Cholesky of a zero matrix fails at once (minor 1), wherever it runs, so
// every case is cheap: INFO 1 says the factorisation ran, the roads say where.
TEST_F(OffloadEntry, CholeskyStatesAndRoadsFollowTheOffloadLayer) {
    struct row {
        const char* label;
        int32_t disabled;
        bool sessions;
        int32_t active;
        int32_t prior;
        qvr_int n;
        int32_t state;  // left on the thread
        qvr_int info;
        R roads;
    };
    using L = lapack_route;
    const row rows[] = {
        {"offload off", 1, true, 0, 0, 6144, 3, 1, {L::offload, L::blocked}},
        {"below the offload order", 0, true, 0, 0, 6143, 1, 1, {L::offload, L::blocked}},
        {"session runs", 0, true, 0, 1, 6144, 0, 1, {L::offload}},
        {"no session, state 1", 0, false, 0, 1, 6144, 2, 1, {L::offload, L::blocked}},
        {"no session, state 0", 0, false, 0, 0, 6144, 2, 1, {L::offload, L::blocked}},
        {"no session, state 3 kept", 0, false, 0, 3, 6144, 3, 1, {L::offload, L::blocked}},
        // A stopped session of an earlier call does not keep this one from
        // factorising.
        {"no session, earlier stop", 0, false, 0, -1, 6144, -1, 1, {L::offload, L::blocked}},
        // Offload required and not to be had: nothing is computed, and INFO
        // says so rather than 0.
        {"no session, active flag, state 1", 0, false, 1, 1, 6144, -2, -1002, {L::offload}},
        {"no session, active flag, state 0", 0, false, 1, 0, 6144, -2, -1002, {L::offload}},
        {"no session, earlier -2", 0, false, 0, -2, 6144, -2, -1002, {L::offload}},
    };
    zero_matrix<float> s(6144 * 6144);
    zero_matrix<float> c(2 * 6144 * 6144);  // complex: two floats an element
    for (const auto& r : rows) {
        for (bool complex : {false, true}) {
            SCOPED_TRACE(std::string(r.label) + (complex ? " (CPOTRF)" : " (SPOTRF)"));
            script(r.disabled, r.sessions, r.active, r.prior);
            const qvr_int lda = r.n;
            qvr_int info = 77;
            kit::route_recorder roads;
            qvr::test_seams::forget_offload_session_name();
            if (complex)
                qvr::cpotrf_offload_entry("L", &r.n, c.data, &lda, &info, 1);
            else
                qvr::spotrf_offload_entry("U", &r.n, s.data, &lda, &info, 1);
            EXPECT_EQ(info, r.info);
            EXPECT_EQ(qvr::qvr_ao_tls_get(), r.state);
            EXPECT_EQ(roads.roads(), r.roads);
            // A session is tried exactly when offload is on and the order large enough.
            const bool tried = r.disabled == 0 && r.n >= 6144;
            EXPECT_STREQ(qvr::test_seams::last_offload_session_name(), tried ? (complex ? "CPOTRF" : "SPOTRF") : "");
        }
    }
}

// A progress stop inside the session is final: state -1, INFO -1002, and the
// factorisation is not redone on the host.
TEST_F(OffloadEntry, StopInsideTheSessionIsNotRedone) {
    zero_matrix<double> d(8192 * 8192);
    script(0, true, 0, 1);
    const qvr_int n = 8192;
    qvr_int info = 0;
    std::vector<qvr_int> ipiv(8192, 0);
    kit::route_recorder roads;
    kit::progress_recorder progress(1);
    qvr::dgetrf_offload_entry(&n, &n, d.data, &n, ipiv.data(), &info);
    EXPECT_EQ(info, -1002);
    EXPECT_STREQ(qvr::test_seams::last_offload_session_name(), "DGETRF");
    EXPECT_EQ(qvr::qvr_ao_tls_get(), -1);
    EXPECT_EQ(roads.roads(), R{lapack_route::offload});
    ASSERT_EQ(progress.calls().size(), 1u);
    EXPECT_EQ(progress.calls()[0].stage, "DGETRF");

    // The next call on the thread, offload unavailable now, factorises on the
    // host (and is stopped there the same way).
    script(0, false, 0, -1);
    kit::route_recorder roads2;
    kit::progress_recorder progress2(1);
    info = 0;
    qvr::dgetrf_offload_entry(&n, &n, d.data, &n, ipiv.data(), &info);
    EXPECT_EQ(info, -1002);
    EXPECT_EQ(roads2.roads(), (R{lapack_route::offload, lapack_route::blocked}));
}

// The LU entries test both sizes: one of them below 8192 keeps the host road.
TEST_F(OffloadEntry, LuNeedsBothSizesAtTheOffloadOrder) {
    const qvr_int m = 8191, n = 20000, lda = 8191;
    zero_matrix<float> a(m * n);
    std::vector<qvr_int> ipiv(8191, 0);
    qvr_int info = 0;
    script(0, true, 0, 0);
    kit::route_recorder roads;
    kit::progress_recorder progress(1);
    qvr::test_seams::forget_offload_session_name();
    qvr::sgetrf_offload_entry(&m, &n, a.data, &lda, ipiv.data(), &info);
    EXPECT_STREQ(qvr::test_seams::last_offload_session_name(), "");
    EXPECT_EQ(qvr::qvr_ao_tls_get(), 1);
    EXPECT_EQ(roads.roads(), (R{lapack_route::offload, lapack_route::blocked}));
    EXPECT_EQ(info, -1002);
}

// Another thread's session holds the offload lock: the start gives up at once
// and the call factorises on the host with state 2.
TEST_F(OffloadEntry, BusyOffloadLockSendsTheCallToTheHost) {
    script(0, true, 0, 0);
    std::atomic<int> phase{0};
    std::thread holder([&] {
        qvr::qvr_ao_session session{};
        const int32_t began = qvr::qvr_ao_session_begin(&session, "SGETRF", 1);
        phase.store(began == 0 ? 1 : -1);
        while (phase.load() == 1) std::this_thread::yield();
        if (began == 0) qvr::qvr_ao_session_end(&session);
    });
    while (phase.load() == 0) std::this_thread::yield();
    ASSERT_EQ(phase.load(), 1);
    zero_matrix<float> s(6144 * 6144);
    const qvr_int n = 6144;
    qvr_int info = 0;
    kit::route_recorder roads;
    qvr::spotrf_offload_entry("L", &n, s.data, &n, &info, 1);
    phase.store(2);
    holder.join();
    EXPECT_EQ(info, 1);
    EXPECT_EQ(qvr::qvr_ao_tls_get(), 2);
    EXPECT_EQ(roads.roads(), (R{lapack_route::offload, lapack_route::blocked}));
}

// With offload off every entry gives exactly the route's result.
TEST_F(OffloadEntry, OffloadOffGivesTheRoutesResultBitForBit) {
    script(1, false, 0, 0);
    const qvr_int n = 100, ld = 103;
    {
        auto a = kit::random_matrix<double>(n, n, ld, 11);
        auto b = a;
        std::vector<qvr_int> p1(n, -5), p2(n, -5);
        qvr_int i1 = 9, i2 = 9;
        qvr::dgetrf_offload_entry(&n, &n, a.ptr(), &ld, p1.data(), &i1);
        EXPECT_EQ(qvr::qvr_ao_tls_get(), 3);
        qvr::dgetrf_route(&n, &n, b.ptr(), &ld, p2.data(), &i2);
        EXPECT_EQ(i1, i2);
        EXPECT_EQ(p1, p2);
        EXPECT_EQ(std::memcmp(a.ptr(), b.ptr(), a.data.size() * sizeof(double)), 0);
    }
    for (const char* uplo : {"U", "l"}) {
        auto a = kit::hpd_matrix<std::complex<float>>(n, ld, 12);
        auto b = a;
        qvr_int i1 = 9, i2 = 9;
        qvr::cpotrf_offload_entry(uplo, &n, kit::raw(a.ptr()), &ld, &i1, 1);
        EXPECT_EQ(qvr::qvr_ao_tls_get(), 3);
        qvr::cpotrf_route(uplo, &n, kit::raw(b.ptr()), &ld, &i2, 1);
        EXPECT_EQ(i1, 0);
        EXPECT_EQ(i2, 0);
        EXPECT_EQ(std::memcmp(a.ptr(), b.ptr(), a.data.size() * sizeof(a.data[0])), 0);
    }
}

}  // namespace
