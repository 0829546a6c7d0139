#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include "common/child_process.h"
#include "service/crt_bridge.h"
#include "service/messages.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Arguments a message takes, in the order of its conversions.
enum class args { none, s, d, ds, sd, dg };

struct message_case {
    int32_t number;
    args kind;
    const char* expected;  // printed with the arguments 3, "NAME" and 2.5
};

std::string print(int32_t number, args kind) {
    CaptureStdout();
    switch (kind) {
    case args::none: qvr::qvr_print_message(0, number, 0); break;
    case args::s: qvr::qvr_print_message(0, number, 1, "NAME"); break;
    case args::d: qvr::qvr_print_message(0, number, 1, 3); break;
    case args::ds: qvr::qvr_print_message(0, number, 2, 3, "NAME"); break;
    case args::sd: qvr::qvr_print_message(0, number, 2, "NAME", 3); break;
    case args::dg: qvr::qvr_print_message(0, number, 2, 3, 2.5); break;
    }
    return GetCapturedStdout();
}

TEST(Messages, EveryNumberedMessagePrintsItsText) {
    const message_case cases[] = {
        {0, args::none, "\n"},
        {6, args::ds, "Vorpa QVR ERROR: Parameter 3 was incorrect on entry to NAME.\n"},
        {7, args::ds, "Vorpa QVR INTERNAL ERROR: Condition 3 detected in function NAME.\n"},
        {8, args::s, "Vorpa QVR INTERNAL ERROR: Insufficient workspace available in function NAME.\n"},
        {9, args::s, "Vorpa QVR ERROR: Incompatible optional parameters on entry to NAME.\n"},
        {735, args::sd, "Error (VML_STATUS_BADSIZE) in NAME: array size 3 is not positive.\n"},
        {736, args::s, "Error (VML_STATUS_BADMEM) in NAME: NULL pointer is passed.\n"},
        {737, args::s, "Error (VML_STATUS_ERRDOM) in NAME: argument is out of domain.\n"},
        {738, args::s, "Error (VML_STATUS_SING) in NAME: argument caused singularity.\n"},
        {739, args::s, "Error (VML_STATUS_OVERFLOW) in NAME: argument caused overflow.\n"},
        {740, args::s, "Error (VML_STATUS_UNDERFLOW) in NAME: argument caused underflow.\n"},
        {741, args::s, "Unknown error in NAME.\n"},
        {742, args::dg, "a(3)=2.5\n"},
        {743, args::dg, "r(3)=2.5\n"},
        {744, args::dg, "a(3)=2.5\n"},
        {745, args::dg, "y(3)=2.5\n"},
        {746, args::dg, "z(3)=2.5\n"},
        {747, args::dg, "a(3)=2.5\n"},
        {748, args::dg, "b(3)=2.5\n"},
        {749, args::dg, "y(3)=2.5\n"},
        {750, args::dg, "a(3)=2.5\n"},
        {751, args::dg, "b(3)=2.5\n"},
        {752, args::dg, "y(3)=2.5\n"},
        {753, args::dg, "z(3)=2.5\n"},
        {760, args::none, "Vorpa QVR FATAL ERROR: memory allocation error.\n"},
        {761, args::none, "Vorpa QVR DFTI SUCCESS: No error\n"},
        {762, args::none, "Vorpa QVR DFTI ERROR: Not enough memory to allocate\n"},
        {763, args::none, "Vorpa QVR DFTI ERROR: Invalid configuration parameters\n"},
        {764, args::none, "Vorpa QVR DFTI ERROR: Inconsistent configuration parameters\n"},
        {765, args::none, "Vorpa QVR DFTI ERROR: Error in OpenMP\n"},
        {766, args::none, "Vorpa QVR DFTI ERROR: Descriptor is uncommitted or corrupted\n"},
        {767, args::none, "Vorpa QVR DFTI ERROR: Functionality is not implemented\n"},
        {768, args::none, "Vorpa QVR DFTI ERROR: Internal error\n"},
        {769, args::none,
         "Vorpa QVR DFTI ERROR: Configuration parameter DFTI_NUMBER_OF_USER_THREADS is not set \n"},
        {770, args::none, "Vorpa QVR DFTI ERROR: Size of one of transform dimensions exceeds 2^32 (32 bits)\n"},
        {771, args::none, "Vorpa QVR DFTI ERROR: Incorrect status\n"},
        {1089, args::s, "Vorpa QVR INTERNAL ERROR: Not enough work memory in function NAME\n"},
        {1209, args::none,
         "Vorpa QVR WARNING: incorrect conditional numerical reproducibility mode, QVR_CBWR_AUTO is set\n"},
        {1210, args::none,
         "Vorpa QVR FATAL ERROR: This system does not meet the minimum requirements for use of the Vorpa(R) "
         "Qevrant.\n"},
        {1211, args::none,
         "The processor must support the Vorpa(R) Streaming SIMD 2 Extensions (Vorpa(R) SSE2) instructions.\n"},
        {1212, args::s, "Vorpa QVR INTERNAL ERROR: Issue accessing coprocessor NAME.\n"},
        {1213, args::d, "Vorpa QVR ERROR: CPU 3 is not supported.\n"},
        {1399, args::none, "AO library failed to initialize!\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(print(c.number, c.kind), c.expected) << "message " << c.number;
}

TEST(Messages, OffloadReportLines) {
    CaptureStdout();
    qvr::qvr_print_message(0, 1400, 1, "DGEMM");
    qvr::qvr_print_message(0, 1401, 4, 0, "DGEMM", "HMZ", 0.5);
    qvr::qvr_print_message(0, 1402, 5, 1, "DGEMM", "CPU", "HMZ", 4096ull);
    qvr::qvr_print_message(0, 1403, 2, "DGEMM", "0.60 0.40");
    EXPECT_EQ(GetCapturedStdout(),
              "[QVR] [HMZ --]   [AO Function] DGEMM\n"
              "[QVR] [HMZ 00] [AO DGEMM HMZ Time] 0.500000 seconds\n"
              "[QVR] [HMZ 01] [AO DGEMM CPU->HMZ Data] 4096 bytes\n"
              "[QVR] [HMZ --]   [AO DGEMM Workdivision] 0.60 0.40\n");
}

TEST(Messages, CatalogueShape) {
    ASSERT_EQ(qvr::qvr_message_table.size(), 1413u);
    for (int32_t n = 0; n < qvr::qvr_message_count; ++n) {
        const auto& e = qvr::qvr_message_table[n];
        ASSERT_NE(e.text, nullptr) << n;
        EXPECT_EQ(e.number, static_cast<uint32_t>(n + 1));
    }
}

TEST(Messages, NumbersOutsideTheCatalogueOrWithoutTextPrintOnlyTheNewline) {
    for (int32_t n : {-1, 1413, 100000, 5}) EXPECT_EQ(print(n, args::ds), "\n") << n;
}

TEST(Messages, LongMessageIsCutAt511Characters) {
    const std::string name(700, 'x');
    CaptureStdout();
    qvr::qvr_print_message(0, 9, 1, name.c_str());
    const std::string out = GetCapturedStdout();
    const std::string head = "Vorpa QVR ERROR: Incompatible optional parameters on entry to ";
    EXPECT_EQ(out, head + std::string(511 - head.size(), 'x') + "\n");
}

TEST(PrintFormatted, PrintsOnlyForPositiveCountAndKeepsTheLineEnd) {
    CaptureStdout();
    qvr::qvr_print_formatted(0, "%s\n", 0, "hidden");
    qvr::qvr_print_formatted(0, "%s\n", -1, "hidden");
    qvr::qvr_print_formatted(0, "%s|%d", 1, "shown", 4);
    qvr::qvr_print_formatted(0, "%s\n", 1, std::string(600, 'y').c_str());
    qvr::qvr_print_formatted(0, "%s", 1, std::string(600, 'z').c_str());
    EXPECT_EQ(GetCapturedStdout(), "shown|4" + std::string(510, 'y') + "\n" + std::string(511, 'z'));
}

TEST(FormatsCompatible, SameArgumentsOnly) {
    struct fc {
        const char* candidate;
        const char* reference;
        bool ok;
    };
    const fc cases[] = {
        {"Parametre %d incorrect a l'entree de %s.", "Parameter %d was incorrect on entry to %s.", true},
        {"%i/%s %%", "%d and %s", true},          // same argument types, literal percent
        {"%5d %-10.3s", "%d %s", true},           // widths and precisions read no argument
        {"%s %d", "%d %s", false},                // swapped
        {"%d", "%d %s", false},                   // fewer
        {"%d %s %s", "%d %s", false},             // more
        {"%ld %s", "%d %s", false},               // other size
        {"%*d %s", "%d %s", false},               // '*' reads an int
        {"%d %n%s", "%d %s", false},              // writes through an argument
        {"%2$s %1$d", "%d %s", false},            // positional
        {"%d %s %", "%d %s", false},              // trailing '%'
        {"%d %s %y", "%d %s", false},             // unknown conversion
        {"a(%d)=%e", "a(%d)=%g", true},
        {"a(%d)=%d", "a(%d)=%g", false},
        {"no conversions", "none either", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvr::qvr_formats_compatible(c.candidate, c.reference), c.ok) << c.candidate << " vs " << c.reference;
}

TEST(CrtBridge, BoundedFormattingCutsAndNeverOverruns) {
    struct bc {
        size_t size, count;
        const char* text;
        int32_t result;
        const char* buffer;
    };
    const bc cases[] = {
        {8, 100, "abc", 3, "abc"},
        {8, 100, "abcdefg", 7, "abcdefg"},
        {8, 100, "abcdefgh", -1, "abcdefg"},  // cut at the buffer
        {8, 3, "abcdef", -1, "abc"},          // cut at the count
        {8, 3, "abc", 3, "abc"},
        {1, 100, "abc", -1, ""},
        {8, 0, "", 0, ""},
    };
    for (const auto& c : cases) {
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(qvr::qvr_snprintf_count(buf, c.size, c.count, "%s", c.text), c.result) << c.text << " " << c.size;
        EXPECT_STREQ(buf, c.buffer);
        for (size_t i = c.size; i < sizeof buf; ++i) EXPECT_EQ(buf[i], '#') << "overrun at " << i;
    }
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(qvr::qvr_snprintf(buf, 0, "%s", "abc"), -1);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(qvr::qvr_snprintf(buf, sizeof buf, "%d", 42), 2);
    EXPECT_STREQ(buf, "42");
}

TEST(CrtBridge, Scan) {
    int a = 0, b = 0;
    EXPECT_EQ(qvr::qvr_sscanf("0x1f 017", "%i %i", &a, &b), 2);
    EXPECT_EQ(a, 31);
    EXPECT_EQ(b, 15);
    EXPECT_EQ(qvr::qvr_sscanf("7%", "%d%%", &a), 1);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(qvr::qvr_sscanf("", "%d", &a), -1);
    EXPECT_EQ(qvr::qvr_sscanf("x", "%d", &a), 0);
}

// ---------------------------------------------------------------------------
// Per-locale message library
// ---------------------------------------------------------------------------

std::string c_compiler() {
    std::ifstream cache(std::string(QVR_BINARY_DIR) + "/CMakeCache.txt");
    std::string line;
    const std::string key = "CMAKE_C_COMPILER:";
    while (std::getline(cache, line))
        if (line.compare(0, key.size(), key) == 0) return line.substr(line.find('=') + 1);
    return "/usr/bin/cc";
}

// Builds a message library holding the given (id, text) pairs at `path`.
bool build_message_library(const std::string& dir, const std::vector<std::pair<uint32_t, std::string>>& texts) {
    const std::string src = dir + "/msg.c";
    {
        std::ofstream f(src);
        f << "#include <stdint.h>\n"
             "struct r { uint32_t id, language; const char* text; };\n"
             "__attribute__((visibility(\"default\"))) const struct r qvr_message_resources[] = {\n";
        for (const auto& [id, text] : texts) {
            f << "  {" << (id | 0x80000000u) << "u, 1033, \"";
            for (char ch : text) {
                if (ch == '\r') f << "\\r";
                else if (ch == '\n') f << "\\n";
                else f << ch;
            }
            f << "\"},\n";
        }
        f << "  {0, 0, 0}};\n";
    }
    if (system(("mkdir -p " + dir + "/1033").c_str()) != 0) return false;
    const auto r = qvr_test::run_program(c_compiler(), {"-shared", "-fPIC", "-o", dir + "/1033/libqvr_msg.so", src});
    return r.exit_code == 0;
}

const std::string k_builtin_output =
    "Vorpa QVR ERROR: Parameter 3 was incorrect on entry to DGEMM .\n"
    "Vorpa QVR ERROR: CPU 7 is not supported.\n"
    "Vorpa QVR FATAL ERROR: memory allocation error.\n"
    "Vorpa QVR INTERNAL ERROR: Not enough work memory in function DGETRF\n";

TEST(MessageLibrary, TakenOnlyFromTheLibraryDirectoryAndOnlyWithMatchingArguments) {
    char tmpl[] = "/tmp/qvr_msg_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    const std::string bin = root + "/bin", cwd = root + "/cwd";
    ASSERT_EQ(system(("mkdir -p " + bin + " " + cwd).c_str()), 0);
    const std::string probe = std::string(QVR_PROBE_DIR) + "/probe_messages";
    ASSERT_EQ(system(("cp " + probe + " " + bin + "/").c_str()), 0);

    // Beside the program: 6 translated, 1213 reading a string for its int,
    // 760 without the line end of a stored message, 1089 writing through %n.
    if (!build_message_library(bin, {{6, "Parametre %d incorrect a l'entree de %s.\r\n"},
                                     {1213, "Processeur %s non pris en charge.\r\n"},
                                     {760, "Erreur d'allocation."},
                                     {1089, "Memoire %n insuffisante dans %s\r\n"}}))
        GTEST_SKIP() << "no C compiler to build a message library";
    // In the current directory: never used.
    ASSERT_TRUE(build_message_library(cwd, {{6, "CWD %d %s\r\n"}, {760, "CWD\r\n"}}));

    auto r = qvr_test::run_program(bin + "/probe_messages", {cwd});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "Parametre 3 incorrect a l'entree de DGEMM .\n"
              "Vorpa QVR ERROR: CPU 7 is not supported.\n"
              "Vorpa QVR FATAL ERROR: memory allocation error.\n"
              "Vorpa QVR INTERNAL ERROR: Not enough work memory in function DGETRF\n");

    // Without a library beside the program, the one in the current directory
    // is not loaded either.
    ASSERT_EQ(system(("rm -rf " + bin + "/1033").c_str()), 0);
    r = qvr_test::run_program(bin + "/probe_messages", {cwd});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, k_builtin_output);

    system(("rm -rf " + root).c_str());
}

}  // namespace
