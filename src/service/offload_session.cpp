// Offload sessions and buffer registration on a host without an offload
// runtime.
#include <atomic>
#include <cstring>

#include "platform/platform.h"
#include "service/offload.h"
#include "service/spinlock.h"

namespace qvr {

namespace {

// The offload lock: at most one session runs in the process at a time.
qvr_spinlock g_offload_lock{0};

// Test switch: sessions that take the lock succeed.
std::atomic<bool> g_sessions_run{false};

// What the latest start on this thread was asked for, for tests.
thread_local char t_last_name[sizeof(qvr_ao_session::name)] = "";

// Leaves the failed start's mark in the thread's state when it read 1 at the end.
void note_failed_start() {
    if (qvr_ao_tls_get() == 1) qvr_ao_tls_set((qvr_ao_active_flag() & 1) ? -2 : 2);
}

}  // namespace

int32_t qvr_ao_session_begin(qvr_ao_session* record, const char* name, int32_t flag) {
    if (!record) return -1;
    std::memset(record->name, 0, sizeof record->name);
    if (name) std::strncpy(record->name, name, sizeof record->name - 1);
    record->elapsed = 0.0;
    record->start = 0;
    record->open = 0;
    std::memcpy(t_last_name, record->name, sizeof t_last_name);
    if (flag == 0) {
        // Another thread's session holds the lock: give up at once.
        if (!qvr_spin_trylock(&g_offload_lock)) return 1;
    } else {
        qvr_spin_lock(&g_offload_lock);
    }
    if (!g_sessions_run.load(std::memory_order_acquire)) {
        // Bringing the layer up needs the offload runtime and a card, and
        // neither is here.
        qvr_spin_unlock(&g_offload_lock);
        note_failed_start();
        return 1;
    }
    record->start = platform::performance_counter();
    record->open = 1;
    if (qvr_ao_tls_get() == 1) qvr_ao_tls_set(0);
    return 0;
}

int32_t qvr_ao_session_end(qvr_ao_session* record) {
    if (!record || !record->open) return -1;
    const int64_t ticks = platform::performance_counter() - record->start;
    record->elapsed += static_cast<double>(ticks) / static_cast<double>(platform::performance_frequency());
    record->open = 0;
    // No card took part, so the session has no report to print.
    qvr_spin_unlock(&g_offload_lock);
    return 0;
}

int32_t qvr_ao_device_count() { return 0; }

// With no device known every device number is out of range, so nothing can
// be registered.
int32_t qvr_ao_register_buffer(void*, int64_t, int32_t) { return -1; }

int32_t qvr_ao_unregister_buffer(void*, int32_t) { return 0; }

namespace test_seams {
void set_offload_sessions_run(bool on) { g_sessions_run.store(on, std::memory_order_release); }
const char* last_offload_session_name() { return t_last_name; }
void forget_offload_session_name() { t_last_name[0] = '\0'; }
}  // namespace test_seams

}  // namespace qvr
