// The real inner-dimension-one GEMM dispatchers, in child processes: under
// every selection of QVR_DEBUG_CPU_TYPE and QVR_CBWR they give the bits of the
// member that should answer.
#include <gtest/gtest.h>

#include <string>

#include "common/child_process.h"
#include "common/dispatch_rows.h"

namespace {

std::string bits_of(const std::string &tag) {
    const qvr_test::probe_result p = qvr_test::run_probe("level2_gemm_rank1", {"member", tag});
    EXPECT_EQ(p.exit_code, 0) << tag << " " << p.err;
    return p.out;
}

TEST(GemmRank1Dispatch, ReachesEachMember) {
    // The probe's data tell the fused members from the separate ones.
    if (qvr_test::path_supported("avx2")) EXPECT_NE(bits_of("avx2"), bits_of("sse2"));
    for (const qvr_test::dispatch_row &r : qvr_test::runnable_dispatch_rows()) {
        const qvr_test::probe_result p =
            qvr_test::run_probe("level2_gemm_rank1", {"dispatch"}, qvr_test::dispatch_env(r));
        EXPECT_EQ(p.exit_code, 0) << p.err;
        EXPECT_EQ(p.out, bits_of(r.member)) << qvr_test::describe(r) << " should give " << r.member;
    }
}

}  // namespace
