// What the CBLAS exports and the GEMM wrappers print: parameter-error reports
// in the order of their checks, and the verbose call lines. Each runs in a
// child process (probe_cblas), where the verbose setting is read afresh.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/child_process.h"

namespace {

// Splits the probe's output into its cases: label -> what was printed after
// the "case <label>" line.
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

std::string report(int position, const char* name) {
    return "\nVorpa QVR ERROR: Parameter " + std::to_string(position) + " was incorrect on entry to " + name +
           ".\nuntouched\n";
}

struct expected_report {
    const char* label;
    int position;  // 0: accepted, nothing printed
    const char* name;
};

TEST(CblasErrors, FirstFaultInCheckOrderIsReportedAndArraysUntouched) {
    const expected_report want[] = {
        {"order_and_transa", 2, "cblas_dgemm"},  {"order_and_m", 4, "cblas_dgemm"},
        {"order_only", 1, "cblas_dgemm"},        {"transa_and_transb", 2, "cblas_dgemm"},
        {"transb_and_m", 3, "cblas_dgemm"},      {"m_and_n", 4, "cblas_dgemm"},
        {"n_and_k", 5, "cblas_dgemm"},           {"k_and_lda", 6, "cblas_dgemm"},
        {"col_lda_plain", 9, "cblas_dgemm"},     {"col_lda_trans", 9, "cblas_dgemm"},
        {"col_ldb_plain", 11, "cblas_dgemm"},    {"col_ldb_trans", 11, "cblas_dgemm"},
        {"col_ldc", 14, "cblas_dgemm"},          {"row_lda_plain", 9, "cblas_dgemm"},
        {"row_lda_trans", 9, "cblas_dgemm"},     {"row_ldb_plain", 11, "cblas_dgemm"},
        {"row_ldb_trans", 11, "cblas_dgemm"},    {"row_ldc", 14, "cblas_dgemm"},
        {"empty_lda", 9, "cblas_dgemm"},         {"row_accepted", 0, "cblas_dgemm"},
        {"sgemm_order", 1, "cblas_sgemm"},       {"cgemm_ldc", 14, "cblas_cgemm"},
        {"zgemm_transb", 3, "cblas_zgemm"},
    };
    const auto r = qvr_test::run_probe("cblas", {"errors"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto cases = split_cases(r.out);
    ASSERT_EQ(cases.size(), std::size(want));
    for (const auto& w : want) {
        SCOPED_TRACE(w.label);
        ASSERT_TRUE(cases.count(w.label));
        if (w.position == 0)
            EXPECT_EQ(cases.at(w.label), "CHANGED\n");  // computed, no report
        else
            EXPECT_EQ(cases.at(w.label), report(w.position, w.name));
    }
}

TEST(CblasErrors, WrapperChecksUseFortranPositionsAndPaddedNames) {
    const expected_report want[] = {
        {"transa", 1, "DGEMM "},          {"transb_lower_transa", 2, "DGEMM "},
        {"m_and_n", 3, "DGEMM "},         {"n", 4, "DGEMM "},
        {"k_and_lda", 5, "DGEMM "},       {"lda_plain", 8, "DGEMM "},
        {"lda_trans", 8, "DGEMM "},       {"ldb_plain_and_ldc", 10, "DGEMM "},
        {"ldb_trans", 10, "DGEMM "},      {"ldc", 13, "DGEMM "},
        {"sgemm_transa", 1, "SGEMM "},    {"cgemm_ldb", 10, "CGEMM "},
        {"zgemm_m", 3, "ZGEMM "},
    };
    const auto r = qvr_test::run_probe("cblas", {"wrapper_errors"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto cases = split_cases(r.out);
    ASSERT_EQ(cases.size(), std::size(want));
    for (const auto& w : want) {
        SCOPED_TRACE(w.label);
        ASSERT_TRUE(cases.count(w.label));
        EXPECT_EQ(cases.at(w.label), report(w.position, w.name));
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

// The expected text of one call line: {1} {2} {3} are the addresses the probe
// announced, {*} an address of the library's own copy of a scalar.
struct expected_line {
    const char* call;
    const char* text;  // empty: the call prints no line
};

std::string escape(const std::string& s) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(s, special, R"(\$&)");
}

std::regex line_pattern(const std::string& text, const std::vector<std::string>& addresses) {
    std::string pattern;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}') {
            const char which = text[i + 1];
            pattern += which == '*' ? std::string("0x[0-9a-f]+") : escape(addresses.at(which - '1'));
            i += 2;
        } else {
            pattern += escape(std::string(1, text[i]));
        }
    }
    // The time (0 shown as 0.00s), then the settings of this process.
    return std::regex("QVR_VERBOSE " + pattern +
                      R"( ([0-9]+\.[0-9]{2}(s|ms|us)|[0-9]+ns) CNR:OFF Dyn:1 FastMM:1 TID:0  NThr:1)");
}

const expected_line k_lines[] = {
    {"dgemm", "DGEMM(N,T,3,4,5,{*},{1},3,{2},4,{*},{3},3)"},
    // Row major: the operands are exchanged, B's letter first.
    {"sgemm_row", "SGEMM(N,C,3,2,4,{*},{2},3,{1},2,{*},{3},5)"},
    {"cgemm", "CGEMM(C,T,2,2,3,{*},{1},3,{2},2,{*},{3},2)"},
    {"zgemm_row", "ZGEMM(C,T,2,1,2,{*},{2},2,{1},1,{*},{3},2)"},
    {"dgemm_rejected", ""},
    {"scopy", "SCOPY(5,{1},1,{2},-2)"},
    {"ccopy", "CCOPY(3,{1},2,{2},1)"},
    {"sdot", "SDOT(4,{1},1,{2},1)"},
    {"cdotc_empty", "CDOTC({1},0,{2},1,{3},1)"},
    {"cdotu", "CDOTU({1},2,{2},1,{3},3)"},
    {"sscal", "SSCAL(4,{*},{1},1)"},
    {"dscal", "DSCAL(3,{*},{1},2)"},
    {"cscal", "CSCAL(2,{1},{2},1)"},
    {"isamax_empty", ""},
    {"isamax", "ISAMAX(6,{1},1)"},
    {"isamin", "ISAMIN(6,{1},2)"},
    {"icamax", "ICAMAX(3,{1},1)"},
    {"icamin", "ICAMIN(3,{1},1)"},
    // A call the wrapper rejects still gets its line, after the report.
    {"wrapper_rejected", "DGEMM(X,N,2,2,2,{*},{1},2,{2},2,{*},{3},2)"},
};

TEST(CblasVerbose, HeaderOnceThenOneLinePerCallInCallLineFormat) {
    const auto r = qvr_test::run_probe("cblas", {"verbose"}, {{"QVR_VERBOSE", "1"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = lines_of(r.out);

    // The header comes before the first call line, and only once.
    int headers = 0;
    for (const auto& l : lines)
        if (l.rfind("QVR_VERBOSE Vorpa(R) QVR ", 0) == 0) {
            ++headers;
            EXPECT_NE(l.find(" cdecl sequential"), std::string::npos) << l;
        }
    EXPECT_EQ(headers, 1);

    // Group the QVR_VERBOSE lines (header excluded) under the call they follow.
    std::map<std::string, std::vector<std::string>> verbose_after;
    std::map<std::string, std::vector<std::string>> addresses;
    std::map<std::string, std::string> other_after;
    std::string current;
    for (const auto& l : lines) {
        if (l.rfind("call ", 0) == 0) {
            std::istringstream in(l.substr(5));
            in >> current;
            for (std::string a; in >> a;) addresses[current].push_back(a);
        } else if (l.rfind("QVR_VERBOSE Vorpa(R)", 0) == 0) {
            continue;
        } else if (l.rfind("QVR_VERBOSE ", 0) == 0) {
            verbose_after[current].push_back(l);
        } else {
            other_after[current] += l + "\n";
        }
    }
    for (const auto& e : k_lines) {
        SCOPED_TRACE(e.call);
        ASSERT_TRUE(addresses.count(e.call)) << r.out;
        const auto& got = verbose_after[e.call];
        if (e.text[0] == '\0') {
            EXPECT_TRUE(got.empty()) << got.front();
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << r.out;
        EXPECT_TRUE(std::regex_match(got[0], line_pattern(e.text, addresses[e.call]))) << got[0];
    }
    // An empty complex dot product still prints its line and gives zero.
    EXPECT_EQ(other_after["cdotc_empty"], "cdotc 0 0\n");
    EXPECT_EQ(other_after["isamax_empty"], "isamax 0\n");
    EXPECT_EQ(other_after["wrapper_rejected"], "\nVorpa QVR ERROR: Parameter 1 was incorrect on entry to DGEMM .\n");
}

TEST(CblasVerbose, NothingPrintedWhenOff) {
    for (const char* value : {static_cast<const char*>(nullptr), "0", "2"}) {
        std::vector<qvr_test::env_var> env;
        if (value) env.push_back({"QVR_VERBOSE", std::string(value)});
        const auto r = qvr_test::run_probe("cblas", {"verbose"}, env);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out.find("QVR_VERBOSE"), std::string::npos) << r.out;
        // The rejected calls still report their errors.
        EXPECT_NE(r.out.find("Parameter 9 was incorrect on entry to cblas_dgemm."), std::string::npos);
        EXPECT_NE(r.out.find("Parameter 1 was incorrect on entry to DGEMM ."), std::string::npos);
    }
}

}  // namespace
