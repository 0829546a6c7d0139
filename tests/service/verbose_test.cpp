#include <gtest/gtest.h>
#include <regex>
#include <cstring>
#include <string>
#include "common/child_process.h"
#include "service/verbose.h"

namespace {

TEST(VerboseLine, SuffixFields) {
    struct sc {
        double seconds;
        int32_t branch;
        int32_t fast_mm;
        const char* expected;
    };
    const sc cases[] = {
        {0.0005, 1, 1, "500.00us CNR:OFF Dyn:1 FastMM:1 TID:0  NThr:1"},
        {0.0000005, 2, 1, "500ns CNR:AUTO Dyn:1 FastMM:1 TID:0  NThr:1"},
        {2.5, 3, 1, "2.50s CNR:COMPATIBLE Dyn:1 FastMM:1 TID:0  NThr:1"},
        {1.0, 10, 1, "1000.00ms CNR:AVX2 Dyn:1 FastMM:1 TID:0  NThr:1"},
        {0.00125, 4, 0, "1.25ms CNR:SSE2 Dyn:1 FastMM:0 TID:0  NThr:1"},
        {0.001, 6, 1, "1000.00us CNR:SSSE3 Dyn:1 FastMM:1 TID:0  NThr:1"},
        {0.000001, 7, 1, "1000ns CNR:SSE4_1 Dyn:1 FastMM:1 TID:0  NThr:1"},
        {0.0, 8, 1, "0.00s CNR:SSE4_2 Dyn:1 FastMM:1 TID:0  NThr:1"},
        {-3.0, 9, 1, "0.00s CNR:AVX Dyn:1 FastMM:1 TID:0  NThr:1"},
        {1.5, 11, 1, "1.50s CNR:AVX512_HMZ Dyn:1 FastMM:1 TID:0  NThr:1"},
        {1.5, 12, 1, "1.50s CNR:AVX512 Dyn:1 FastMM:1 TID:0  NThr:1"},
        {1.5, 13, 1, "1.50s CNR:AVX512_HMZ_E1 Dyn:1 FastMM:1 TID:0  NThr:1"},
        {1.5, 5, 1, "1.50s CNR:?5 Dyn:1 FastMM:1 TID:0  NThr:1"},
        {1.5, 0, 1, "1.50s CNR:?0 Dyn:1 FastMM:1 TID:0  NThr:1"},
        {1.5, 30, 1, "1.50s CNR:?1e Dyn:1 FastMM:1 TID:0  NThr:1"},
        {1.5, -1, 1, "1.50s CNR:?ffffffff Dyn:1 FastMM:1 TID:0  NThr:1"},
    };
    for (const auto& c : cases) {
        char buf[400];
        qvr::qvr_verbose_suffix(buf, sizeof buf, c.seconds, c.branch, c.fast_mm);
        EXPECT_STREQ(buf, c.expected) << c.seconds << " " << c.branch;
    }
}

TEST(VerboseLine, AppendCutsAtTheBufferEnd) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    size_t left = 9;  // a 10-byte buffer inside a larger array
    char* p = qvr::qvr_append_format(buf, &left, "%s", "abcd");
    EXPECT_EQ(p, buf + 4);
    EXPECT_EQ(left, 5u);
    p = qvr::qvr_append_format(p, &left, "%s", "efghijkl");
    EXPECT_EQ(p, buf + 9);
    EXPECT_EQ(left, 0u);
    p = qvr::qvr_append_format(p, &left, "%d", 12345);
    EXPECT_EQ(p, buf + 9);
    EXPECT_STREQ(buf, "abcdefghi");
    EXPECT_EQ(buf[10], '#');
    // A suffix in a small buffer is cut, not overrun.
    char small[12];
    qvr::qvr_verbose_suffix(small, sizeof small, 2.5, 3, 1);
    EXPECT_STREQ(small, "2.50s CNR:C");
}

TEST(VerboseHeader, InterfaceWords) {
    struct hc {
        int32_t iface;
        const char* tail;
    };
    const hc cases[] = {{0, "GHz sequential"},          {1, "GHz lp64 sequential"},
                        {2, "GHz ilp64 sequential"},    {-1, "GHz cdecl sequential"},
                        {-2, "GHz stdcall sequential"}, {3, "GHz iface3 sequential"},
                        {-3, "GHz ifacefffffffd sequential"}};
    for (const auto& c : cases) {
        char buf[400];
        qvr::qvr_verbose_header(buf, sizeof buf, c.iface, 2.4, qvr::qvr_processor_generic);
        const std::string h = buf;
        EXPECT_EQ(h.rfind("QVR_VERBOSE Vorpa(R) QVR 2018.0 Update 1 Product build 20171007 for Vorpa(R) 64 "
                          "architecture ", 0),
                  0u)
            << h;
        const std::string end = std::string(", Win 2.40") + c.tail;
        ASSERT_GE(h.size(), end.size());
        EXPECT_EQ(h.substr(h.size() - end.size()), end) << h;
    }
}

TEST(VersionRecord, Fields) {
    qvr::qvr_version_info(nullptr, 0);
    // Index 1 has no sentence of its own; values outside the table neither.
    for (int32_t processor : {qvr::qvr_processor_generic, 1, 9, 5}) {
        qvr::qvr_version_record v{};
        qvr::qvr_version_info(&v, processor);
        EXPECT_EQ(v.major, 2018);
        EXPECT_EQ(v.minor, 0);
        EXPECT_EQ(v.update, 1);
        EXPECT_STREQ(v.product_status, "Product");
        EXPECT_STREQ(v.build, "20171007");
        EXPECT_STREQ(v.platform, "Vorpa(R) 64 architecture");
        EXPECT_STREQ(v.processor, processor == 5
                                      ? "Vorpa(R) Advanced Vector Extensions 2 (Vorpa(R) AVX2) enabled processors"
                                      : "Vorpa(R) Architecture processors")
            << processor;
    }
}

// The processor sentence on the maker's processor, by code path (index 6 with
// 4FMAPS and 4VNNIW unless a branch names the plain many-core processor).
TEST(VerboseHeader, ProcessorSentenceOnTheMakersProcessor) {
    struct pc {
        const char* debug_type;
        const char* cbwr;  // null: unset
        const char* sentence;
    };
    const pc cases[] = {
        {"0", nullptr, "Vorpa(R) Streaming SIMD Extensions 2 (Vorpa(R) SSE2) enabled processors"},
        {"2", nullptr, "Vorpa(R) Supplemental Streaming SIMD Extensions 3 (Vorpa(R) SSSE3) enabled processors"},
        {"3", nullptr, "Vorpa(R) Streaming SIMD Extensions 4.2 (Vorpa(R) SSE4.2) enabled processors"},
        {"4", nullptr, "Vorpa(R) Advanced Vector Extensions (Vorpa(R) AVX) enabled processors"},
        {"5", nullptr, "Vorpa(R) Advanced Vector Extensions 2 (Vorpa(R) AVX2) enabled processors"},
        {"7", nullptr, "Vorpa(R) Advanced Vector Extensions 512 (Vorpa(R) AVX-512) enabled processors"},
        {"8", "AVX512_HMZ",
         "Vorpa(R) Advanced Vector Extensions 512 (Vorpa(R) AVX-512) for Vorpa(R) Zelvoran Architecture (Vorpa(R) "
         "HMZ Architecture) enabled processors"},
        {"8", nullptr,
         "Vorpa(R) Advanced Vector Extensions 512 (Vorpa(R) AVX-512) for Vorpa(R) Zelvoran Architecture (Vorpa(R) "
         "HMZ Architecture) with support of AVX512_4FMAPS and AVX512_4VNNIW instruction groups"},
    };
    for (const auto& c : cases) {
        std::vector<qvr_test::env_var> env = {{"QVR_DEBUG_CPU_TYPE", std::string(c.debug_type)}};
        if (c.cbwr) env.push_back({"QVR_CBWR", std::string(c.cbwr)});
        const auto r = qvr_test::run_probe("verbose", {"header"}, env);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string expected = std::string(" for Vorpa(R) 64 architecture ") + c.sentence + ", Win 2.40GHz";
        EXPECT_NE(r.out.find(expected), std::string::npos) << "type " << c.debug_type << ": " << r.out;
    }
}

const char* const k_header_re =
    "QVR_VERBOSE Vorpa\\(R\\) QVR 2018\\.0 Update 1 Product build 20171007 for Vorpa\\(R\\) 64 architecture "
    "Vorpa\\(R\\) Architecture processors, Win [0-9]+\\.[0-9][0-9]GHz cdecl sequential\n";

TEST(VerboseLog, WholeOutputOfAProcess) {
    const auto r = qvr_test::run_probe("verbose", {"report"}, {{"QVR_VERBOSE", std::string("1")}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The header once, then one line per call; the overlong line is cut at 511
    // characters and keeps its line end.
    const std::string long_line = "QVR_VERBOSE " + std::string(498, 'L') + "\n";
    const std::regex whole(std::string(k_header_re) +
                           "QVR_VERBOSE DGEMM\\(N,N,100,100,100,0x7ffd,0x1000,100,0x2000,100,0x7ffd,0x3000,100\\) "
                           "1\\.25ms CNR:OFF Dyn:1 FastMM:1 TID:0  NThr:1\n"
                           "QVR_VERBOSE SCOPY\\(3,0x1000,1,0x2000,1\\) 0\\.00s CNR:OFF Dyn:1 FastMM:1 TID:0  NThr:1\n" +
                           long_line);
    EXPECT_TRUE(std::regex_match(r.out, whole)) << r.out;

    const auto off = qvr_test::run_probe("verbose", {"report"}, {{"QVR_VERBOSE", std::string("0")}});
    EXPECT_EQ(off.exit_code, 0);
    EXPECT_EQ(off.out, "");

    const auto no_fast_mm = qvr_test::run_probe("verbose", {"report"},
                                                {{"QVR_VERBOSE", std::string("1")}, {"QVR_DISABLE_FAST_MM", std::string("1")}});
    EXPECT_NE(no_fast_mm.out.find(" 1.25ms CNR:OFF Dyn:1 FastMM:0 TID:0  NThr:1\n"), std::string::npos)
        << no_fast_mm.out;
}

TEST(VerboseLog, HeaderOnceWhenThreadsStartTogether) {
    const auto r = qvr_test::run_probe("verbose", {"threads"}, {{"QVR_VERBOSE", std::string("1")}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    size_t headers = 0, lines = 0, pos = 0;
    const std::regex header_re(std::string(k_header_re).replace(std::string(k_header_re).find("cdecl "), 6, ""));
    const std::regex line_re("QVR_VERBOSE T[0-7] 500\\.00ms CNR:OFF Dyn:1 FastMM:1 TID:0  NThr:1\n");
    while (pos < r.out.size()) {
        const size_t nl = r.out.find('\n', pos);
        ASSERT_NE(nl, std::string::npos);
        const std::string line = r.out.substr(pos, nl + 1 - pos);
        if (std::regex_match(line, header_re))
            ++headers;
        else if (std::regex_match(line, line_re))
            ++lines;
        else
            ADD_FAILURE() << "unexpected line: " << line;
        pos = nl + 1;
    }
    EXPECT_EQ(headers, 1u);
    EXPECT_EQ(lines, 8u);
}

}  // namespace
