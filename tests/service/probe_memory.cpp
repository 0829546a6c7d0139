// Child process for the memory manager's once-per-process settings.
//   probe_memory settings
//       prints "disabled=<0|1>"
//   probe_memory hbw <manycore|server> <version> [fail2m|failall] ops...
//       scripts the processor and the high-bandwidth-memory library, then runs
//       ops on the default raw allocator: "a:<size>" allocates (prints
//       a<i>=hbw2m|hbw4k|plain), "f:<i>" frees allocation i (prints f<i>).
//       Prints "loads=<n>" first: how often the library was looked for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "../common/scripted_cpu.h"
#include "dispatch/cpu_features.h"
#include "platform/platform.h"
#include "service/memory.h"

namespace {

// The dispatch layer installs the memory manager's processor question when
// the library starts; it is part of every build of the library, and named
// here so that this probe, which calls only the memory manager, links it too.
[[maybe_unused]] __attribute__((used)) const std::atomic<uint64_t>* const k_feature_mask = &qvr::qvr_feature_mask;

int g_loads = 0;
int g_version = 0;
int g_fail = 0;  // 1: 2 MB pages refused, 2: every request refused
int g_token;

int fake_version() { return g_version; }
int fake_alloc(void** p, size_t alignment, size_t size, int kind) {
    if (g_fail == 2 || (g_fail == 1 && kind == 2)) return 12;
    return posix_memalign(p, alignment, size);
}
void fake_free(void* p) { std::free(p); }

void* lib_load(void*, const char* name) {
    if (std::strcmp(name, "bravtok.dll") != 0) return nullptr;
    ++g_loads;
    return &g_token;
}
void* lib_symbol(void*, void*, const char* s) {
    if (!std::strcmp(s, "bravtok_get_version")) return reinterpret_cast<void*>(&fake_version);
    if (!std::strcmp(s, "hbw_posix_memalign_psize")) return reinterpret_cast<void*>(&fake_alloc);
    if (!std::strcmp(s, "hbw_free")) return reinterpret_cast<void*>(&fake_free);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (!std::strcmp(argv[1], "settings")) {
        std::printf("disabled=%d\n", qvr::qvr_fast_mm_disabled());
        return 0;
    }
    if (std::strcmp(argv[1], "hbw") != 0 || argc < 4) return 2;

    qvr_test::scripted_cpu cpu;
    cpu.leaf1_ecx = (1u << 27) | (1u << 28);  // OSXSAVE, AVX
    cpu.leaf1_edx = (1u << 24) | (1u << 25) | (1u << 26);
    cpu.xcr0 = 0xE7;
    if (!std::strcmp(argv[2], "manycore"))
        cpu.leaf7_ebx = (1u << 16) | (1u << 26) | (1u << 27) | (1u << 28);  // F, PF, ER, CD
    else
        cpu.leaf7_ebx = (1u << 16) | (1u << 17) | (1u << 28) | (1u << 30) | (1u << 31);  // F, DQ, CD, BW, VL
    qvr_test::scoped_cpu use(cpu);
    g_version = std::atoi(argv[3]);
    qvr::platform::library_source src{lib_load, lib_symbol, nullptr, nullptr};
    qvr::platform::set_library_source(&src);

    int first = 4;
    if (argc > 4 && !std::strcmp(argv[4], "fail2m")) g_fail = 1, first = 5;
    if (argc > 4 && !std::strcmp(argv[4], "failall")) g_fail = 2, first = 5;

    qvr::qvr_mm_init();
    std::string out = "loads=" + std::to_string(g_loads) + " ";
    std::vector<void*> blocks;
    for (int i = first; i < argc; ++i) {
        const char* op = argv[i];
        if (op[0] == 'a') {
            void* p = qvr::qvr_raw_malloc_default(std::strtoull(op + 2, nullptr, 10));
            const auto* h = static_cast<const qvr::qvr_raw_header*>(p) - 1;
            const char* kind = !h->high_bandwidth ? "plain" : h->page_size == 2097152 ? "hbw2m" : "hbw4k";
            out += "a" + std::to_string(blocks.size()) + "=" + kind + " ";
            blocks.push_back(p);
        } else if (op[0] == 'f') {
            size_t k = std::strtoul(op + 2, nullptr, 10);
            qvr::qvr_raw_free_default(blocks.at(k));
            blocks[k] = nullptr;
            out += "f" + std::to_string(k) + " ";
        }
    }
    for (void* p : blocks) qvr::qvr_raw_free_default(p);
    std::printf("%s\n", out.c_str());
    qvr::platform::set_library_source(nullptr);
    return 0;
}
