// The code-path decision on this machine, from the real environment, in child
// processes.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "common/child_process.h"
#include "common/cpu_paths.h"

namespace {

using qvr_test::run_probe;

TEST(DispatchEnvironment, IndexAndBranchOnThisMachine) {
    // This machine's processor is not the library maker's: the baseline path
    // unless the debug override says otherwise.
    struct row {
        std::vector<qvr_test::env_var> env;
        std::string out;
    };
    const std::vector<row> rows = {
        {{}, "index=0 branch=1\n"},
        {{{"QVR_DEBUG_CPU_TYPE", "7"}}, "index=7 branch=1\n"},
        {{{"QVR_DEBUG_CPU_TYPE", "5"}}, "index=5 branch=1\n"},
        {{{"QVR_DEBUG_CPU_TYPE", "8"}}, "index=6 branch=1\n"},
        {{{"QVR_DEBUG_CPU_TYPE", "0x2"}}, "index=2 branch=1\n"},
        {{{"QVR_DEBUG_CPU_TYPE", "none"}}, "index=0 branch=1\n"},
        {{{"QVR_ENABLE_INSTRUCTIONS", "AVX2"}}, "index=0 branch=1\n"},
        {{{"QVR_CBWR", "COMPATIBLE"}}, "index=0 branch=3\n"},
        {{{"QVR_CBWR", "AVX512"}}, "index=0 branch=2\n"},
        {{{"QVR_CBWR", "AUTO"}, {"QVR_DEBUG_CPU_TYPE", "3"}}, "index=3 branch=2\n"},
    };
    for (const row& r : rows) {
        const qvr_test::probe_result p = run_probe("dispatch", {"type"}, r.env);
        EXPECT_EQ(p.exit_code, 0) << p.err;
        EXPECT_EQ(p.out, r.out) << (r.env.empty() ? "" : r.env[0].first + "=" + *r.env[0].second);
    }
}

TEST(DispatchEnvironment, UnsupportedDebugValueEndsTheProcess) {
    struct row {
        const char* value;
        const char* mode;
        const char* message;
    };
    const row rows[] = {
        {"9", "type", "Vorpa QVR ERROR: CPU 9 is not supported.\n"},
        {"-1", "type", "Vorpa QVR ERROR: CPU -1 is not supported.\n"},
        {"1", "sdot", "Vorpa QVR ERROR: CPU 1 is not supported.\n"},  // index 1 is refused by the dispatcher
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.value);
        const qvr_test::probe_result p = run_probe("dispatch", {r.mode}, {{"QVR_DEBUG_CPU_TYPE", r.value}});
        EXPECT_EQ(p.exit_code, 1) << p.err;
        EXPECT_EQ(p.out, r.message);
    }
}

TEST(DispatchEnvironment, ProcessorWithoutSse2EndsTheProcess) {
    const qvr_test::probe_result p = run_probe("dispatch", {"nosse2"});
    EXPECT_EQ(p.exit_code, 1) << p.err;
    EXPECT_EQ(p.out,
              "Vorpa QVR FATAL ERROR: This system does not meet the minimum requirements for use of the Vorpa(R) "
              "Qevrant.\n"
              "The processor must support the Vorpa(R) Streaming SIMD 2 Extensions (Vorpa(R) SSE2) instructions.\n");
}

TEST(DispatchEnvironment, ReproducibleMemberOfARealFamily) {
    struct row {
        std::vector<qvr_test::env_var> env;
        std::string out;
    };
    const std::vector<row> rows = {
        {{}, "sdot=sse2 index=0 value=20\n"},
        {{{"QVR_CBWR", "COMPATIBLE"}}, "sdot=cnr index=0 value=20\n"},
        {{{"QVR_CBWR", "AUTO"}}, "sdot=cnr index=0 value=20\n"},
        {{{"QVR_CBWR", "AUTO"}, {"QVR_DEBUG_CPU_TYPE", "2"}}, "sdot=cnr index=2 value=20\n"},
        {{{"QVR_CBWR", "COMPATIBLE"}, {"QVR_DEBUG_CPU_TYPE", "3"}}, "sdot=sse42 index=3 value=20\n"},
        {{{"QVR_DEBUG_CPU_TYPE", "2"}}, "sdot=ssse3 index=2 value=20\n"},
    };
    for (const row& r : rows) {
        const qvr_test::probe_result p = run_probe("dispatch", {"sdot"}, r.env);
        EXPECT_EQ(p.exit_code, 0) << p.err;
        EXPECT_EQ(p.out, r.out);
    }
}

TEST(DispatchEnvironment, ConcurrentFirstCalls) {
    struct row {
        const char* debug;
        const char* path;
    };
    for (const row& r : {row{"0", "sse2"}, row{"5", "avx2"}, row{"7", "avx512"}}) {
        if (!qvr_test::path_supported(r.path)) continue;  // the member would not run here
        const qvr_test::probe_result p = run_probe("dispatch", {"threads"}, {{"QVR_DEBUG_CPU_TYPE", r.debug}});
        EXPECT_EQ(p.exit_code, 0) << p.out << p.err;
        EXPECT_EQ(p.out, std::string("agree index=") + r.debug + " sdot=" + r.path + "\n");
    }
}

}  // namespace
