// Child process for the instrumentation hook of the spin locks.
//   probe_spin_hook present|absent|no_entry
// Scripts the instrumentation library, takes a lock three times (with one
// failed try in between) and prints the hook state, how often the library was
// looked for and how often its entry ran.
#include <cstdio>
#include <cstring>
#include <string>
#include "platform/platform.h"
#include "service/spinlock.h"

namespace {

int g_loads = 0, g_calls = 0;
std::string g_args = "-/-/-/-";
int g_token;
const char* g_mode = "absent";

void hook(int32_t mode, uint32_t mask, void* address, uint64_t size) {
    ++g_calls;
    g_args = std::to_string(mode) + "/" + std::to_string(mask) + "/" + (address ? "p" : "0") + "/" +
             std::to_string(size);
}

void* lib_load(void*, const char* name) {
    if (std::strcmp(name, "trcnotify.dll") != 0) return nullptr;
    ++g_loads;
    return std::strcmp(g_mode, "absent") ? &g_token : nullptr;
}
void* lib_symbol(void*, void*, const char* s) {
    if (!std::strcmp(g_mode, "present") && !std::strcmp(s, "__trc_suppress_mark_range"))
        return reinterpret_cast<void*>(&hook);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_mode = argv[1];
    qvr::platform::library_source src{lib_load, lib_symbol, nullptr, nullptr};
    qvr::platform::set_library_source(&src);
    static qvr::qvr_spinlock lock{0};
    for (int i = 0; i < 3; ++i) {
        qvr::qvr_spin_lock(&lock);
        qvr::qvr_spin_trylock(&lock);  // fails: no hook call
        qvr::qvr_spin_unlock(&lock);
    }
    std::printf("state=%d loads=%d calls=%d args=%s\n", qvr::qvr_trc_load(), g_loads, g_calls, g_args.c_str());
    qvr::platform::set_library_source(nullptr);
    return 0;
}
