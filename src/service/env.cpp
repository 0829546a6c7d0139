// Environment reader, verbose flag and exit-callback lists.
#include "service/env.h"

#include <climits>
#include <cstdlib>
#include "platform/platform.h"
#include "service/errors.h"
#include "service/spinlock.h"

namespace qvr {

int32_t qvr_getenv(const char* name, char* buffer, int32_t length) {
    const uint32_t size = length > 0 ? static_cast<uint32_t>(length) : 0u;
    const uint32_t got = platform::get_environment_variable(name, length > 0 ? buffer : nullptr, size);
    // The needed size of a huge value is reported as the largest negative
    // number rather than wrapping around.
    const int64_t r = got > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(got);
    if (r >= length) {
        if (length >= 1) buffer[0] = '\0';
        return static_cast<int32_t>(-r);
    }
    if (r > 0) return static_cast<int32_t>(r);
    if (length >= 1) buffer[0] = '\0';
    return 0;
}

namespace {
std::atomic<int32_t> g_verbose{-1};
}

const std::atomic<int32_t>* qvr_verbose_flag() {
    if (g_verbose.load(std::memory_order_acquire) == -1) {
        char text[128];
        int32_t on = 0;
        if (qvr_getenv("QVR_VERBOSE", text, sizeof text) > 0) {
            char* end = nullptr;
            const long v = std::strtol(text, &end, 0);
            on = (end != text && *end == '\0' && v == 1) ? 1 : 0;
        }
        // Concurrent first readers compute and store the same answer.
        g_verbose.store(on, std::memory_order_release);
    }
    return &g_verbose;
}

namespace {

struct exit_entry {
    qvr_exit_fn function;
    void* argument;
};

template <int Capacity>
struct exit_list {
    exit_entry entries[Capacity];
    int32_t count = 0;
    qvr_spinlock register_lock{0};
    qvr_spinlock run_lock{0};
};

exit_list<32> g_exit_list;
exit_list<8> g_exit_list_2;

template <int Capacity>
void run_list(exit_list<Capacity>& list) {
    qvr_spin_lock(&list.run_lock);
    for (;;) {
        // The entry is taken off under the register lock, so that a
        // registration from another thread (or from the callback itself) never
        // races with the count; the callback runs without it, and whatever it
        // registers is run in this same pass.
        qvr_spin_lock(&list.register_lock);
        if (list.count == 0) {
            qvr_spin_unlock(&list.register_lock);
            break;
        }
        const exit_entry e = list.entries[--list.count];
        qvr_spin_unlock(&list.register_lock);
        e.function(e.argument);
    }
    qvr_spin_unlock(&list.run_lock);
}

}  // namespace

int32_t qvr_register_exit_callback(qvr_exit_fn function, void* argument) {
    qvr_spin_lock(&g_exit_list.register_lock);
    if (g_exit_list.count == 32) {
        qvr_spin_unlock(&g_exit_list.register_lock);
        qvr_fatal_exit(3);
    }
    g_exit_list.entries[g_exit_list.count] = {function, argument};
    ++g_exit_list.count;
    qvr_spin_unlock(&g_exit_list.register_lock);
    return 0;
}

void qvr_run_exit_callbacks() { run_list(g_exit_list); }

void qvr_run_exit_callbacks_2() { run_list(g_exit_list_2); }

}  // namespace qvr
