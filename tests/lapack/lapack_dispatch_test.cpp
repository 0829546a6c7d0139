// The dispatchers of the small LAPACK kernels, the exchange families and the
// level-2 and level-3 families behind the LAPACK routines, in child
// processes: under every selection of QVR_DEBUG_CPU_TYPE and QVR_CBWR each
// dispatcher holds the member of that path (the reproducible member only for
// the families that have one), and an index that names no path ends the
// process with the unsupported-processor message.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "common/child_process.h"
#include "common/dispatch_rows.h"

namespace {

// family -> whether it has a reproducible-mode member.
const std::map<std::string, bool> families = {
    {"cgetrf_small", false}, {"dgetrf_small", false}, {"sgetrf_small", false}, {"cpotrf_small", false},
    {"spotrf_small", false}, {"cpotf2_upper", false}, {"cpotf2_lower", false}, {"spotf2_upper", false},
    {"spotf2_lower", false}, {"cgetrs_small", false}, {"sgetrs_small", false}, {"cgetri_small", false},
    {"dgetri_small", false}, {"sgetri_small", false}, {"cswap", true},         {"dswap", true},
    {"sswap", true},         {"ctrsv", true},         {"strsv", true},         {"ctrmv", true},
    {"ctrsm", true},         {"cherk", true},         {"ssyrk", true},         {"strmv", true},
    {"dtrmv", true},         {"crot", true},          {"strmm", true},         {"dtrmm", true},
    {"ctrmm", true},         {"ssymm", true},         {"chemm", true},         {"ssyr2k", true},
    {"cher2k", true},        {"clange", false},       {"dlange", false},       {"slange", false},
    {"clanhe", false},       {"slansy", false},       {"clasr_lvf", false},    {"clasr_lvb", false},
    {"clasr_ltf", false},    {"clasr_ltb", false},    {"clasr_lbf", false},    {"clasr_lbb", false},
    {"dlasr_lvf", false},    {"dlasr_lvb", false},    {"dlasr_ltf", false},    {"dlasr_ltb", false},
    {"dlasr_lbf", false},    {"dlasr_lbb", false},    {"slasr_lvf", false},    {"slasr_lvb", false},
    {"slasr_ltf", false},    {"slasr_ltb", false},    {"slasr_lbf", false},    {"slasr_lbb", false},
    {"clartv", false},       {"dlartv", false},       {"slartv", false},       {"chbrdb_hemv", true},
    {"chbrdb_her2", true},   {"ssbrdb_symv", true},   {"ssbrdb_syr2", true},   {"smatcopy_oop", false},
    {"dmatcopy_oop", false}, {"cmatcopy_oop", false}, {"zmatcopy_oop", false},
    {"smatcopy_oop_switch", false}, {"cmatcopy_oop_switch", false}, {"cgeqrf_kernel", false},
    {"dgeqrf_kernel", false},        {"sgeqrf_kernel", false},        {"claqr_refl3", false},
    {"claqr_refl2", false},          {"matcopy8", false},
};

std::map<std::string, std::string> parse(const std::string& out) {
    std::map<std::string, std::string> m;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

TEST(LapackDispatch, EachDispatcherReachesItsPathsMember) {
    for (const qvr_test::dispatch_row& r : qvr_test::runnable_dispatch_rows()) {
        const qvr_test::probe_result p = qvr_test::run_probe("lapack_dispatch", {"all"}, qvr_test::dispatch_env(r));
        ASSERT_EQ(p.exit_code, 0) << qvr_test::describe(r) << p.err;
        const std::map<std::string, std::string> chosen = parse(p.out);
        // Without a reproducible member, indexes 0 and 2 keep their own.
        const std::string own = r.cpu_type[0] == '0' ? "sse2" : "ssse3";
        for (const auto& [family, has_cnr] : families) {
            const std::string want = (std::string(r.member) == "cnr" && !has_cnr) ? own : r.member;
            const auto it = chosen.find(family);
            ASSERT_NE(it, chosen.end()) << family;
            EXPECT_EQ(it->second, want) << family << " under " << qvr_test::describe(r);
        }
    }
}

TEST(LapackDispatch, IndexWithoutAPathEndsTheProcess) {
    for (const auto& [family, has_cnr] : families) {
        const qvr_test::probe_result p =
            qvr_test::run_probe("lapack_dispatch", {"call", family}, {{"QVR_DEBUG_CPU_TYPE", std::string("1")}});
        EXPECT_EQ(p.exit_code, 1) << family;
        EXPECT_NE(p.out.find("Vorpa QVR ERROR: CPU 1 is not supported.\n"), std::string::npos) << family << p.out;
        EXPECT_EQ(p.out.find("called"), std::string::npos) << family;
    }
}

}  // namespace
