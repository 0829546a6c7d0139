// Child process for the module notifications of the host layer, linked
// without the service layer, so that the routine registered here is the only
// one. With PROBE_MODULE_EARLY set, a static initialiser registers it;
// otherwise main does. Then a second registration, a thread that stores a
// value in a slot and one that does not, and the process end.
#include <cstdio>
#include <cstdlib>
#include <thread>
#include "platform/platform.h"

namespace {

int32_t entry(void*, uint32_t reason, void* reserved) {
    switch (reason) {
    case qvr::platform::module_process_attach: std::printf("attach\n"); break;
    case qvr::platform::module_thread_detach: std::printf("thread detach\n"); break;
    case qvr::platform::module_process_detach: std::printf("process detach ending=%d\n", reserved != nullptr); break;
    default: std::printf("reason %u\n", reason);
    }
    std::fflush(stdout);
    return 1;
}

const bool g_early = [] {
    if (std::getenv("PROBE_MODULE_EARLY")) qvr::platform::set_module_entry(&entry);
    return true;
}();

}  // namespace

int main() {
    std::printf("main\n");
    std::fflush(stdout);
    qvr::platform::set_module_entry(&entry);
    qvr::platform::set_module_entry(&entry);
    std::printf("registered again\n");
    std::fflush(stdout);
    const uint32_t slot = qvr::platform::tls_alloc();
    int value = 0;
    std::thread([slot, &value] { qvr::platform::tls_set_value(slot, &value); }).join();
    std::thread([] {}).join();
    return g_early ? 0 : 1;
}
