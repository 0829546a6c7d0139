#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>
#include "common/child_process.h"
#include "service/errors.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

struct report_case {
    const char* name;
    int32_t code;
    qvr_len length;
    const char* expected;
};

const report_case k_reports[] = {
    {"DGEMM ", 3, 6, "\nVorpa QVR ERROR: Parameter 3 was incorrect on entry to DGEMM .\n"},
    {"DGEMM", 0, 5, "\nVorpa QVR INTERNAL ERROR: Condition 0 detected in function DGEMM.\n"},
    {"DGEMM", -1023, 5, "\nVorpa QVR INTERNAL ERROR: Condition 1023 detected in function DGEMM.\n"},
    {"SGESVD", 1000, 6, "\nVorpa QVR INTERNAL ERROR: Insufficient workspace available in function SGESVD.\n"},
    {"CGEEV", 1001, 5, "\nVorpa QVR ERROR: Incompatible optional parameters on entry to CGEEV.\n"},
    {"DGETRF", 1089, 6, "\nVorpa QVR INTERNAL ERROR: Not enough work memory in function DGETRF\n"},
    {"SGEMM", 1212, 5, "\nVorpa QVR INTERNAL ERROR: Issue accessing coprocessor SGEMM.\n"},
    {"SGEMM", 1002, 5, "\nVorpa QVR ERROR: Parameter 1002 was incorrect on entry to SGEMM.\n"},
    // The name is cut at 20 characters, at the given length, and at its end.
    {"ABCDEFGHIJKLMNOPQRSTUVWXY", 2, 25, "\nVorpa QVR ERROR: Parameter 2 was incorrect on entry to ABCDEFGHIJKLMNOPQRST.\n"},
    {"DGEMMXYZ", 2, 5, "\nVorpa QVR ERROR: Parameter 2 was incorrect on entry to DGEMM.\n"},
    {"AB", 2, 20, "\nVorpa QVR ERROR: Parameter 2 was incorrect on entry to AB.\n"},
    {"AB", 2, -4, "\nVorpa QVR ERROR: Parameter 2 was incorrect on entry to .\n"},
    {"AB", INT32_MIN, 2, "\nVorpa QVR INTERNAL ERROR: Condition -2147483648 detected in function AB.\n"},
};

TEST(Xerbla, ReportForEachCode) {
    for (const auto& c : k_reports) {
        CaptureStdout();
        qvr::qvr_xerbla_default(c.name, &c.code, c.length);
        EXPECT_EQ(GetCapturedStdout(), c.expected) << c.name << " " << c.code;
    }
}

TEST(Xerbla, NullNameOrCodeReportsNothing) {
    const int32_t code = 3;
    CaptureStdout();
    qvr::qvr_xerbla(nullptr, &code, 5);
    qvr::qvr_xerbla("DGEMM", nullptr, 5);
    qvr::qvr_xerbla_print(nullptr, &code, 5);
    qvr::qvr_xerbla_print("DGEMM", nullptr, 5);
    EXPECT_EQ(GetCapturedStdout(), "");
}

// Records its calls and then prints like the default handler, so that tests
// running after this one in the same process see the usual reports.
std::string g_seen;
void recording_handler(const char* name, const int32_t* code, qvr_len length) {
    g_seen += std::string(name, static_cast<size_t>(length)) + ":" + std::to_string(*code) + ";";
    qvr::qvr_xerbla_print(name, code, length);
}
void other_handler(const char*, const int32_t*, qvr_len) { g_seen += "other;"; }

TEST(Xerbla, InstalledOnceThenForwardedUnchanged) {
    qvr::qvr_set_xerbla_once(&recording_handler);
    qvr::qvr_set_xerbla_once(&other_handler);  // the slot is taken: ignored
    g_seen.clear();
    const int32_t code = 4;
    CaptureStdout();
    qvr::qvr_xerbla("DTRSM ", &code, 6);
    EXPECT_EQ(qvr::qvr_check_alloc(nullptr, "DGETRI"), 1);
    EXPECT_EQ(GetCapturedStdout(),
              "\nVorpa QVR ERROR: Parameter 4 was incorrect on entry to DTRSM .\n"
              "\nVorpa QVR INTERNAL ERROR: Not enough work memory in function DGETRI\n");
    EXPECT_EQ(g_seen, "DTRSM :4;DGETRI:1089;");
}

TEST(CheckAlloc, ReportsOnlyANullPointerWithAName) {
    int x = 0;
    CaptureStdout();
    EXPECT_EQ(qvr::qvr_check_alloc(&x, "DGETRF"), 0);
    EXPECT_EQ(qvr::qvr_check_alloc(nullptr, nullptr), 1);
    EXPECT_EQ(GetCapturedStdout(), "");
    CaptureStdout();
    EXPECT_EQ(qvr::qvr_check_alloc(nullptr, "DGETRF"), 1);
    EXPECT_EQ(GetCapturedStdout(), "\nVorpa QVR INTERNAL ERROR: Not enough work memory in function DGETRF\n");
}

TEST(Lsame, FoldsOnlyAsciiLetters) {
    struct lc {
        const char* a;
        const char* b;
        int32_t r;
    };
    const lc cases[] = {
        {"n", "N", 1}, {"N", "n", 1}, {"N", "N", 1}, {"1", "1", 1}, {"n", "T", 0}, {nullptr, "N", 0},
        {"N", nullptr, 0}, {"[", "{", 0}, {"@", "`", 0}, {"\xe9", "\xc9", 0}, {"z", "Z", 1}, {"a", "A", 1},
        {"Upper", "u", 1},  // only the first character counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvr::lsame(c.a, c.b), c.r) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
}

// Reports made by many threads at once: each report (an empty line and the
// message) reaches the output whole, never mixed with another.
TEST(Xerbla, ReportsOfRacingThreadsStayWhole) {
    const auto r = qvr_test::run_probe("reports", {"race"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::regex report("\nVorpa QVR ERROR: Parameter ([0-9]+) was incorrect on entry to T([0-9]+)\\.\n");
    std::vector<int> next(16, 1);  // each thread's reports come in its own order
    size_t pos = 0, count = 0;
    std::smatch m;
    while (pos < r.out.size()) {
        const std::string rest = r.out.substr(pos, 80);
        ASSERT_TRUE(std::regex_search(rest, m, report, std::regex_constants::match_continuous))
            << "at " << pos << ": " << rest;
        const int thread = std::stoi(m[2]);
        ASSERT_LT(thread, 16);
        EXPECT_EQ(std::stoi(m[1]), next[thread]++) << "T" << thread;
        pos += m.length(0);
        ++count;
    }
    EXPECT_EQ(count, 1600u);
}

}  // namespace
