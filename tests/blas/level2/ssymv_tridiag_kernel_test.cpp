// The entry of the single-precision symmetric kernels of the tridiagonal
// reductions (ssymv_tridiag_<tag>): the beta step, empty problems, the
// triangle letter, the arguments that are not read, more columns than the
// order, no access outside the operands, and the choice of order through the
// reproducibility setting, directly and through sgemv_trd_dispatch (child
// processes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/bits.h"
#include "common/child_process.h"
#include "common/guard_page.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "common/tridiag_model.h"
#include "dispatch/cbwr.h"
#include "ssymv_tridiag_members.h"

namespace {

using namespace qvr_test;

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

// The body that this process's kernels take: the setting is read once.
trd_body body_in_this_process(const trd_member& mb) {
    return (qvr::qvr_cbwr_query(1) == qvr::qvr_cbwr_off && mb.blocked) ? mb.blocked : mb.columns;
}

void call(const trd_member& mb, const char* uplo, qvr_int m, qvr_int n, float alpha, const float* a, qvr_int lda,
          const float* x, float beta, float* y, qvr_int incx = 1, qvr_int incy = 1, qvr_len len = 1) {
    mb.kernel(uplo, &m, &n, &alpha, a, &lda, x, &incx, &beta, y, &incy, len);
}

::testing::AssertionResult same(const float* got, const std::vector<float>& want) {
    for (std::size_t i = 0; i < want.size(); ++i)
        if (!same_bits(got[i], want[i], nan_rule::any))
            return ::testing::AssertionFailure()
                   << "y[" << i << "] = " << bits_text(got[i]) << ", expected " << bits_text(want[i]);
    return ::testing::AssertionSuccess();
}

// beta 0 stores +0 (NaN and infinity in y vanish), beta 1 leaves y, any other
// beta (NaN too) multiplies once; then the order this process selects.
TEST(SsymvTridiagKernel, BetaStepThenTheSelectedOrder) {
    const float betas[] = {0.0f, -0.0f, 1.0f, nan_f, 2.5f, -0.375f};
    for_each_runnable(trd_members, [&](const trd_member& mb) {
        for (bool upper : {true, false})
            for (qvr_int m : {1, 5, 33, 70})
                for (float beta : betas) {
                    trd_problem p(m, upper, {4, 4, 4, 0, true}, 31);
                    p.y[0] = nan_f;
                    if (m > 2) p.y[2] = -inf_f;
                    p.y0.assign(p.y, p.y + m);
                    // The fast orders follow the address of y: the expected
                    // bits come from the same place.
                    trd_scale(m, beta, p.y);
                    body_in_this_process(mb)(upper ? "U" : "L", m, m, 0.625f, p.a, p.lda, p.x, p.y);
                    const std::vector<float> want = p.result();
                    p.reset_y();
                    call(mb, upper ? "U" : "L", m, m, 0.625f, p.a, p.lda, p.x, beta, p.y);
                    EXPECT_TRUE(same(p.y, want)) << mb.tag << " beta " << beta << " m=" << m;
                    if (beta == 0.0f)
                        for (qvr_int i = 0; i < m; ++i) EXPECT_TRUE(std::isfinite(p.y[i])) << mb.tag << " i=" << i;
                    if (std::isnan(beta))
                        for (qvr_int i = 0; i < m; ++i) EXPECT_TRUE(std::isnan(p.y[i])) << mb.tag << " i=" << i;
                }
    });
}

// m or n below 1: nothing read (A and x point at an inaccessible page) and y
// untouched even with beta 0.
TEST(SsymvTridiagKernel, EmptyProblemsTouchNothing) {
    guarded_buffer nothing(64, guarded_buffer::guard_after);
    const float* beyond = reinterpret_cast<const float*>(nothing.as<char>() + nothing.size());
    const qvr_int cases[][2] = {{0, 3}, {3, 0}, {-1, 2}, {4, -2}, {0, 0}};
    for_each_runnable(trd_members, [&](const trd_member& mb) {
        for (const auto& c : cases)
            for (const char* uplo : {"U", "L"}) {
                float y[4] = {nan_f, 1.5f, -inf_f, 3.0f};
                const std::vector<float> before(y, y + 4);
                call(mb, uplo, c[0], c[1], 1.0f, beyond, 4, beyond, 0.0f, y);
                EXPECT_TRUE(same(y, before)) << mb.tag << " m=" << c[0] << " n=" << c[1];
            }
    });
}

// U or u selects the upper triangle ("Upper" with its length too), any
// other letter the lower; incx, incy and the length are not read.
TEST(SsymvTridiagKernel, TriangleLetterAndUnreadArguments) {
    struct letter {
        const char* uplo;
        qvr_len len;
        bool upper;
    };
    const letter letters[] = {{"U", 1, true}, {"u", 1, true}, {"Upper", 5, true}, {"L", 1, false},
                              {"l", 1, false}, {"X", 1, false}, {"Lower", 5, false}, {" ", 1, false}};
    for_each_runnable(trd_members, [&](const trd_member& mb) {
        for (const letter& l : letters)
            for (qvr_int inc : {1, 0, -3}) {
                trd_problem p(37, l.upper, {8, 8, 8, 3}, 3);
                body_in_this_process(mb)(l.upper ? "U" : "L", 37, 37, -1.5f, p.a, p.lda, p.x, p.y);
                const std::vector<float> want = p.result();
                p.reset_y();
                call(mb, l.uplo, 37, 37, -1.5f, p.a, p.lda, p.x, 1.0f, p.y, inc, inc, l.len);
                EXPECT_TRUE(same(p.y, want)) << mb.tag << " uplo '" << l.uplo << "' inc " << inc;
            }
    });
}

// Operands placed tight against inaccessible pages on either side: A of
// exactly lda*m elements (lda = m), x and y of m. A column count above the
// order visits m columns (before the mend the upper triangle walked to
// columns before A, the lower past it, and y and x with them).
struct guarded_problem {
    guarded_buffer ga, gx, gy;
    float *a, *x, *y;
    guarded_problem(qvr_int m, guarded_buffer::side s)
        : ga(sizeof(float) * std::size_t(m * m), s), gx(sizeof(float) * std::size_t(m), s),
          gy(sizeof(float) * std::size_t(m), s), a(ga.as<float>()), x(gx.as<float>()), y(gy.as<float>()) {}
};

void fill(const trd_problem& src, guarded_problem& g, qvr_int m) {
    for (qvr_int j = 0; j < m; ++j)
        for (qvr_int i = 0; i < m; ++i) g.a[i + j * m] = src.a[i + j * src.lda];
    std::memcpy(g.x, src.x, sizeof(float) * std::size_t(m));
    std::memcpy(g.y, src.y0.data(), sizeof(float) * std::size_t(m));
}

TEST(SsymvTridiagKernel, NoAccessOutsideTheOperandsAndAtMostMColumns) {
    for_each_runnable(trd_members, [&](const trd_member& mb) {
        for (guarded_buffer::side side : both_guard_sides)
            for (bool upper : {true, false})
                for (qvr_int m : {1, 2, 7, 9, 17, 31, 33, 45})
                    for (qvr_int n : {qvr_int(1), m, m + 1, m + 7, 3 * m}) {
                        trd_problem src(m, upper, {0, 0, 0, 0}, 50 + m);
                        guarded_problem g(m, side);
                        const qvr_int nv = n < m ? n : m;
                        for (trd_body body : {mb.columns, mb.blocked}) {
                            if (!body) continue;
                            fill(src, g, m);
                            body(upper ? "U" : "L", m, nv, 0.5f, g.a, m, g.x, g.y);
                            const std::vector<float> want(g.y, g.y + m);
                            fill(src, g, m);
                            body(upper ? "U" : "L", m, n, 0.5f, g.a, m, g.x, g.y);
                            EXPECT_TRUE(same(g.y, want)) << mb.tag << " body n=" << n << " m=" << m;
                        }
                        fill(src, g, m);
                        std::vector<float> want = src.y0;
                        trd_scale(m, -2.0f, want.data());
                        body_in_this_process(mb)(upper ? "U" : "L", m, nv, 0.5f, src.a, src.lda, src.x, want.data());
                        call(mb, upper ? "U" : "L", m, n, 0.5f, g.a, m, g.x, -2.0f, g.y);
                        // The fast orders follow the addresses: compare with the
                        // single-column order only where the two are one.
                        if (!mb.blocked || body_in_this_process(mb) == mb.columns)
                            EXPECT_TRUE(same(g.y, want)) << mb.tag << " kernel n=" << n << " m=" << m;
                    }
    });
}

// Kept as specified: alpha is not tested, so an infinite alpha gives NaN where
// alpha*0 is added (the diagonal of a column without off-diagonal rows).
TEST(SsymvTridiagKernel, InfiniteAlphaGivesNaNWhereAlphaTimesZeroIsAdded) {
    for_each_runnable(trd_members, [&](const trd_member& mb) {
        for (const char* uplo : {"U", "L"}) {
            const float a = 2.0f, x = 3.0f;
            float y = 1.0f;
            call(mb, uplo, 1, 1, inf_f, &a, 1, &x, 0.0f, &y);
            EXPECT_TRUE(std::isnan(y)) << mb.tag << " " << uplo << " gave " << y;
        }
    });
}

// Child processes: with QVR_CBWR unset the kernels take their fast order, with
// a reproducible branch the single-column one; the dispatcher answers with the
// member of the selected path in either case.
TEST(SsymvTridiagKernel, SettingSwitchesTheOrderAndTheDispatcherReachesEachMember) {
    auto run = [](const std::vector<std::string>& args, const std::vector<env_var>& env = {}) {
        const probe_result p = run_probe("level2_ssymv_tridiag", args, env);
        EXPECT_EQ(p.exit_code, 0) << args[0] << " " << p.err;
        EXPECT_FALSE(p.out.empty());
        return p.out;
    };
    struct row {
        const char* cpu_type;
        const char* tag;
    };
    const row rows[] = {{"7", "avx512"}, {"8", "avx512m"}, {"6", "avx2"},  {"5", "avx2"},
                        {"4", "avx"},    {"3", "sse42"},   {"2", "ssse3"}, {"0", "sse2"}};
    const trd_member* last = nullptr;
    for (const row& r : rows) {
        if (!path_supported(r.tag)) continue;
        const trd_member& mb = trd_member_of(r.tag);
        const std::string columns = run({"columns", r.tag});
        const std::string fast = mb.blocked ? run({"blocked", r.tag}) : columns;
        if (mb.blocked) EXPECT_NE(fast, columns) << r.tag << ": the probe data should tell the orders apart";
        for (const char* cbwr : {static_cast<const char*>(nullptr), "COMPATIBLE", "AUTO"}) {
            std::vector<env_var> env = {{"QVR_DEBUG_CPU_TYPE", std::string(r.cpu_type)}};
            if (cbwr) env.push_back({"QVR_CBWR", std::string(cbwr)});
            const bool off = !cbwr;
            const std::string want = off ? fast : columns;
            const std::string what = std::string(r.tag) + " QVR_CBWR=" + (cbwr ? cbwr : "(unset)");
            EXPECT_EQ(run({"member", r.tag}, env), want) << "member " << what;
            EXPECT_EQ(run({"dispatch"}, env), want) << "dispatcher at QVR_DEBUG_CPU_TYPE=" << r.cpu_type << " " << what;
        }
        last = &mb;
    }
    if (!last) GTEST_SKIP() << "no path runs";
}

}  // namespace
