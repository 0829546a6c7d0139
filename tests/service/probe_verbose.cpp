// The verbose log as a wrapper drives it: the flag is asked first, then
// qvr_verbose_report is called with the call's text and time and the
// dispatch layer's branch and processor.
//   flag       prints the verbose flag
//   report     three calls from one thread (one with an overlong text)
//   threads    eight threads make their first call at once
//   header     prints the header on a scripted processor of the maker's
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "../common/scripted_cpu.h"
#include "dispatch/cbwr.h"
#include "dispatch/cpu_queries.h"
#include "service/env.h"
#include "service/verbose.h"

namespace {

// As the wrappers do: the branch and the processor come from the dispatch
// layer.
void call(int32_t iface, const char* text, double seconds) {
    if (*qvr::qvr_verbose_flag() == 1)
        qvr::qvr_verbose_report(iface, text, seconds, qvr::qvr_cbwr_query(1), qvr::qvr_version_processor());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "flag") {
        std::printf("flag=%d\n", static_cast<int>(*qvr::qvr_verbose_flag()));
        return 0;
    }
    if (mode == "report") {
        call(-1, "DGEMM(N,N,100,100,100,0x7ffd,0x1000,100,0x2000,100,0x7ffd,0x3000,100)", 0.00125);
        call(-1, "SCOPY(3,0x1000,1,0x2000,1)", 0.0);
        call(-1, std::string(600, 'L').c_str(), 2.5);
        return 0;
    }
    if (mode == "threads") {
        std::atomic<int> ready{0};
        std::vector<std::thread> ts;
        for (int i = 0; i < 8; ++i)
            ts.emplace_back([&ready, i] {
                ready.fetch_add(1);
                while (ready.load() < 8) {
                }
                const std::string text = "T" + std::to_string(i);
                call(0, text.c_str(), 0.5);
            });
        for (auto& t : ts) t.join();
        return 0;
    }
    if (mode == "header") {
        qvr_test::scripted_cpu cpu;
        cpu.vendor = "GenuineVorpa";
        cpu.brand = std::string(32, ' ') + "   CPU @ 2.40GHz";
        qvr_test::scoped_cpu use(cpu);
        char header[400];
        qvr::qvr_verbose_header(header, sizeof header, -1, 2.4, qvr::qvr_version_processor());
        std::printf("%s\n", header);
        return 0;
    }
    return 2;
}
