// The routing stubs of the level-3 routines that the LAPACK layer calls:
// which problems return at once and which reach the dispatcher (seen by its
// slot being filled), and that a problem that returns at once leaves C or B
// untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "blas/level3/level3_entry.h"
#include "dispatch/test_seams.h"

namespace {

bool reached(const char* family) { return qvr::test_seams::dispatch_slot_value(family) != nullptr; }

TEST(Level3Entries, RankKQuickReturns) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct row {
        qvr_int n, k;
        float alpha, beta;
        bool calls;
    };
    const row rows[] = {
        {3, 0, 1.0f, 1.0f, false},  {3, 0, 1.0f, 0.5f, true},   {3, 2, 0.0f, 1.0f, false}, {3, 2, -0.0f, 1.0f, false},
        {3, 2, 1.0f, 1.0f, true},   {0, 2, 1.0f, 0.0f, false},  {-1, 2, 1.0f, 0.0f, false}, {3, 2, nan, 1.0f, true},
        {3, 0, 0.0f, nan, true},    {3, -1, 2.0f, 1.0f, false},
    };
    for (const row& r : rows)
        for (const bool complex : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (complex ? "cherk" : "ssyrk") << " n " << r.n << " k " << r.k
                                              << " alpha " << r.alpha << " beta " << r.beta);
            qvr::test_seams::reset_dispatch_slots();
            const qvr_int ld = 3;
            std::vector<float> a(18, 1.0f), c(18, 2.0f);
            const std::vector<float> before = c;
            if (complex)
                qvr::cherk_entry("U", "N", &r.n, &r.k, &r.alpha, a.data(), &ld, &r.beta, c.data(), &ld, 1, 1);
            else
                qvr::ssyrk_entry("U", "N", &r.n, &r.k, &r.alpha, a.data(), &ld, &r.beta, c.data(), &ld, 1, 1);
            EXPECT_EQ(reached(complex ? "cherk" : "ssyrk"), r.calls);
            if (!r.calls) {
                EXPECT_EQ(c, before);
            }
        }
}

TEST(Level3Entries, TriangularSolveQuickReturns) {
    struct row {
        qvr_int m, n;
        bool calls;
    };
    const row rows[] = {{2, 3, true}, {0, 3, false}, {2, 0, false}, {-1, 3, false}, {1, 1, true}};
    for (const row& r : rows)
        for (const bool complex : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (complex ? "ctrsm" : "strsm") << " m " << r.m << " n " << r.n);
            qvr::test_seams::reset_dispatch_slots();
            const qvr_int ld = 3;
            std::vector<float> a(18, 1.0f), b(18, 2.0f);
            const std::vector<float> before = b;
            const float alpha[2] = {1.0f, 0.0f};
            if (complex)
                qvr::ctrsm_entry("L", "U", "N", "N", &r.m, &r.n, alpha, a.data(), &ld, b.data(), &ld, 1, 1, 1, 1);
            else
                qvr::strsm_entry("L", "U", "N", "N", &r.m, &r.n, alpha, a.data(), &ld, b.data(), &ld, 1, 1, 1, 1);
            EXPECT_EQ(reached(complex ? "ctrsm" : "strsm"), r.calls);
            if (!r.calls) {
                EXPECT_EQ(b, before);
            }
        }
}

}  // namespace
