// What the LAPACK wrappers print: argument reports (by the wrappers' checks
// or by the drivers behind them), the report of a missing pivot buffer, and
// the verbose call lines of all eighteen wrappers. Each runs in a child
// process (probe_lapack), where the verbose setting is read afresh.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/child_process.h"

namespace {

std::map<std::string, std::string> split_cases(const std::string& out) {
    std::map<std::string, std::string> cases;
    std::istringstream in(out);
    std::string line, label;
    while (std::getline(in, line)) {
        if (line.rfind("case ", 0) == 0) {
            label = line.substr(5);
            cases[label];
        } else if (!label.empty()) {
            cases[label] += line + "\n";
        }
    }
    return cases;
}

std::string parameter(int position, const char* name) {
    return "\nVorpa QVR ERROR: Parameter " + std::to_string(position) + " was incorrect on entry to " + name +
           ".\ninfo " + std::to_string(-position) + "\nuntouched\n";
}

TEST(LapackErrors, FirstFaultIsReportedByNameAndPositionAndArraysStayUntouched) {
    const std::map<std::string, std::string> want = {
        {"dgetrf_m", parameter(1, "DGETRF")},
        {"dgetrf_all_bad", parameter(1, "DGETRF")},
        {"sgetrf_n", parameter(2, "SGETRF")},
        {"cgetrf_lda", parameter(4, "CGETRF")},
        {"dgetrf_empty_lda", parameter(4, "DGETRF")},
        {"spotrf_uplo", parameter(1, "SPOTRF")},
        {"cpotrf_n", parameter(2, "CPOTRF")},
        {"spotrf_lda", parameter(4, "SPOTRF")},
        {"cgeev_jobvl", parameter(1, "CGEEV")},
        {"cgeev_jobvr", parameter(2, "CGEEV")},
        {"cgeev_n", parameter(3, "CGEEV")},
        {"cgeev_lda", parameter(5, "CGEEV")},
        {"cgeev_ldvl", parameter(8, "CGEEV")},
        {"cgeev_ldvl_zero", parameter(8, "CGEEV")},
        {"cgeev_ldvr", parameter(10, "CGEEV")},
        {"cgesvd_jobu", parameter(1, "CGESVD")},
        {"cgesvd_both_o", parameter(2, "CGESVD")},
        {"dgesvd_m", parameter(3, "DGESVD")},
        {"sgesvd_n", parameter(4, "SGESVD")},
        {"cgesvd_lda", parameter(6, "CGESVD")},
        {"dgesvd_ldu", parameter(9, "DGESVD")},
        {"sgesvd_ldvt_all", parameter(11, "SGESVD")},
        {"sgesvd_ldvt_some", parameter(11, "SGESVD")},
        // The drivers report under their six-character names.
        {"sgesv_nrhs", parameter(2, "SGESV ")},
        {"cgesv_ldb", parameter(7, "CGESV ")},
        {"cposv_uplo", parameter(1, "CPOSV ")},
        {"sposv_lda", parameter(5, "SPOSV ")},
        {"dgetri_n", parameter(1, "DGETRI")},
        {"sgetri_pivot_outside", parameter(4, "SGETRI")},
    };
    const auto r = qvr_test::run_probe("lapack", {"errors"});
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    const auto cases = split_cases(r.out);
    EXPECT_EQ(cases.size(), want.size());
    for (const auto& [label, text] : want) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(cases.count(label)) << r.out;
        EXPECT_EQ(cases.at(label), text);
    }
}

TEST(LapackErrors, MissingPivotBufferIsReportedAsNoWorkMemory) {
    const std::map<std::string, const char*> want = {
        {"dgetrf_17", "DGETRF"}, {"cgetrf_17x40", "CGETRF"}, {"sgesv_17", "SGESV"},
        {"cgesv_20", "CGESV"},   {"dgetri_17", "DGETRI"},    {"cgetri_33", "CGETRI"},
    };
    const auto r = qvr_test::run_probe("lapack", {"nomem"});
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    const auto cases = split_cases(r.out);
    EXPECT_EQ(cases.size(), want.size());
    for (const auto& [label, name] : want) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(cases.count(label)) << r.out;
        EXPECT_EQ(cases.at(label), std::string("\nVorpa QVR INTERNAL ERROR: Not enough work memory in function ") +
                                       name + "\ninfo -1023\nuntouched\n");
    }
}

// ---------------------------------------------------------------------------
// Verbose call lines

std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string escape(const std::string& s) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(s, special, R"(\$&)");
}

// {1} ... {6} stand for the addresses the probe announced before the call.
std::regex line_pattern(const std::string& text, const std::vector<std::string>& addresses) {
    std::string pattern;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}') {
            pattern += escape(addresses.at(static_cast<size_t>(text[i + 1] - '1')));
            i += 2;
        } else {
            pattern += escape(std::string(1, text[i]));
        }
    }
    return std::regex("QVR_VERBOSE " + pattern +
                      R"( ([0-9]+\.[0-9]{2}(s|ms|us)|[0-9]+ns) CNR:OFF Dyn:1 FastMM:1 TID:0  NThr:1)");
}

struct expected_line {
    const char* call;
    const char* text;    // empty: the call prints no line
    const char* report;  // what else it prints (a report), or ""
};

const expected_line k_lines[] = {
    {"sgesv", "SGESV(3,1,{1},3,{2},{3},3,0)", ""},
    {"cgesv", "CGESV(3,1,{1},3,{2},{3},3,0)", ""},
    {"sposv", "SPOSV(u,3,1,{1},3,{2},3,0)", ""},
    {"cposv", "CPOSV(L,3,1,{1},3,{2},3,0)", ""},
    {"spotrf", "SPOTRF(L,3,{1},3,0)", ""},
    {"cpotrf", "CPOTRF(u,3,{1},3,0)", ""},
    {"sgetrf", "SGETRF(3,2,{1},3,{2},0)", ""},
    {"dgetrf", "DGETRF(3,3,{1},3,{2},0)", ""},
    {"dgetri", "DGETRI(3,{1},3,{2},{3},64,0)", ""},
    {"cgetrf", "CGETRF(3,3,{1},3,{2},0)", ""},
    {"cgetri", "CGETRI(3,{1},3,{2},{3},64,0)", ""},
    {"sgetrf_square", "SGETRF(3,3,{1},3,{2},0)", ""},
    {"sgetri", "SGETRI(3,{1},3,{2},{3},64,0)", ""},
    {"sgetri_query", "SGETRI(3,{1},3,(nil),{2},-1,0)", ""},
    {"cgeev", "CGEEV(N,v,3,{1},3,{2},{3},3,{3},3,{4},64,{5},0)", ""},
    {"cheev", "CHEEV(V,l,3,{1},3,{2},{3},64,{4},0)", ""},
    {"ssyev", "SSYEV(n,U,3,{1},3,{2},{3},64,0)", ""},
    {"cgesvd", "CGESVD(a,S,3,3,{1},3,{2},{3},3,{3},3,{4},64,{5},0)", ""},
    {"dgesvd", "DGESVD(O,N,3,3,{1},3,{2},{3},3,{3},3,{3},64,0)", ""},
    {"sgesvd", "SGESVD(N,o,3,3,{1},3,{2},{3},3,{3},3,{3},64,0)", ""},
    {"dgetrf_rejected", "DGETRF(-1,3,{1},3,{2},-1)",
     "\nVorpa QVR ERROR: Parameter 1 was incorrect on entry to DGETRF.\n"},
    {"spotrf_rejected", "SPOTRF(x,3,{1},3,-1)", "\nVorpa QVR ERROR: Parameter 1 was incorrect on entry to SPOTRF.\n"},
    {"cgesvd_rejected", "CGESVD(O,O,3,3,{1},3,{2},{3},3,{3},3,{4},64,{5},-2)",
     "\nVorpa QVR ERROR: Parameter 2 was incorrect on entry to CGESVD.\n"},
    {"sgesv_rejected", "SGESV(3,-1,{1},3,{2},{3},3,-2)",
     "\nVorpa QVR ERROR: Parameter 2 was incorrect on entry to SGESV .\n"},
    {"sgesv_singular", "SGESV(3,1,{1},3,{2},{3},3,2)", ""},
    {"dgetrf_nomem", "", "\nVorpa QVR INTERNAL ERROR: Not enough work memory in function DGETRF\n"},
};

struct grouped {
    std::map<std::string, std::vector<std::string>> verbose_after, addresses;
    std::map<std::string, std::string> other_after;
    int headers = 0;
};

grouped group(const std::string& out) {
    grouped g;
    std::string current;
    for (const auto& l : lines_of(out)) {
        if (l.rfind("call ", 0) == 0) {
            std::istringstream in(l.substr(5));
            in >> current;
            for (std::string a; in >> a;) g.addresses[current].push_back(a);
        } else if (l.rfind("QVR_VERBOSE Vorpa(R)", 0) == 0) {
            ++g.headers;
        } else if (l.rfind("QVR_VERBOSE ", 0) == 0) {
            g.verbose_after[current].push_back(l);
        } else {
            g.other_after[current] += l + "\n";
        }
    }
    return g;
}

TEST(LapackVerbose, EveryWrapperPrintsOneLineInItsFormat) {
    const auto r = qvr_test::run_probe("lapack", {"verbose"}, {{"QVR_VERBOSE", "1"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const grouped g = group(r.out);
    EXPECT_EQ(g.headers, 1);
    for (const auto& e : k_lines) {
        SCOPED_TRACE(e.call);
        ASSERT_TRUE(g.addresses.count(e.call)) << r.out;
        const auto it = g.verbose_after.find(e.call);
        const std::vector<std::string> got = it == g.verbose_after.end() ? std::vector<std::string>{} : it->second;
        const auto other = g.other_after.find(e.call);
        EXPECT_EQ(other == g.other_after.end() ? std::string() : other->second, e.report);
        if (e.text[0] == '\0') {
            EXPECT_TRUE(got.empty()) << got.front();
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << r.out;
        EXPECT_TRUE(std::regex_match(got[0], line_pattern(e.text, g.addresses.at(e.call)))) << got[0];
    }
}

TEST(LapackVerbose, NothingPrintedWhenOffButTheReports) {
    const auto r = qvr_test::run_probe("lapack", {"verbose"}, {{"QVR_VERBOSE", "0"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("QVR_VERBOSE"), std::string::npos) << r.out;
    const grouped g = group(r.out);
    for (const auto& e : k_lines) {
        SCOPED_TRACE(e.call);
        const auto other = g.other_after.find(e.call);
        EXPECT_EQ(other == g.other_after.end() ? std::string() : other->second, e.report);
    }
}

}  // namespace
