// The offload state that the offload-aware factorisation entries read and
// leave: the enabling setting, the per-thread state, the active flag, and the
// processor topology the block-size query asks for.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "service/env.h"
#include "service/offload.h"
#include "service/spinlock.h"
#include "service/work_buffers.h"

namespace qvr {

namespace {

// The offload layer's own state: 0 never brought up, 3 switched off. No
// offload runtime is here to bring it up, so it stays 0.
std::atomic<int32_t> g_layer_state{0};

// QVR_HMZ_ENABLE: -1 not read yet, else its value as 0 or 1.
std::atomic<int32_t> g_enable_setting{-1};
std::atomic<int32_t> g_forced_disabled{-1};
std::atomic<int32_t> g_active_flag{0};

// The per-thread state lives in one thread-local slot, taken by the first
// store in the process; until then every thread reads 1.
qvr_tls_key g_state_key{platform::tls_none, nullptr, 0, 0};

int32_t read_enable_setting() {
    char text[64];
    if (qvr_getenv("QVR_HMZ_ENABLE", text, static_cast<int32_t>(sizeof text)) <= 0) return 0;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 0);
    if (end == text || *end != '\0' || errno != 0) return 0;
    return v != 0 ? 1 : 0;
}

std::atomic<int32_t> g_topology{0};
qvr_spinlock g_topology_lock{0};

}  // namespace

int32_t qvr_ao_disabled() {
    const int32_t forced = g_forced_disabled.load(std::memory_order_relaxed);
    if (forced >= 0) return forced;
    int32_t setting = g_enable_setting.load(std::memory_order_acquire);
    if (setting < 0) {
        setting = read_enable_setting();
        g_enable_setting.store(setting, std::memory_order_release);
    }
    const int32_t layer = g_layer_state.load(std::memory_order_acquire);
    if (setting == 0) return (layer == 0 || layer == 3) ? 1 : 0;
    return layer == 3 ? 1 : 0;
}

int32_t qvr_ao_tls_get() {
    if (!(g_state_key.flags.load(std::memory_order_acquire) & 1)) return 1;
    const uint32_t index = g_state_key.index.load(std::memory_order_acquire);
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(platform::tls_get_value(index)));
}

int32_t qvr_ao_tls_set(int32_t value) {
    const int32_t previous = qvr_ao_tls_get();
    if (!(g_state_key.flags.load(std::memory_order_acquire) & 1)) {
        qvr_spin_guard guard(&g_state_key.lock);
        if (!(g_state_key.flags.load(std::memory_order_relaxed) & 1)) {
            const uint32_t index = platform::tls_alloc();
            if (index == platform::tls_none) return 1;  // no slot: the state stays unstored
            g_state_key.index.store(index, std::memory_order_release);
            g_state_key.flags.store(1, std::memory_order_release);
            qvr_register_exit_callback(&qvr_tls_index_free_callback, &g_state_key);
        }
    }
    const uint32_t index = g_state_key.index.load(std::memory_order_acquire);
    platform::tls_set_value(index, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
    return previous;
}

int32_t qvr_ao_active_flag() { return g_active_flag.load(std::memory_order_acquire); }

int32_t qvr_processor_topology() {
    int32_t v = g_topology.load(std::memory_order_acquire);
    if (v > 0) return v;
    qvr_spin_guard guard(&g_topology_lock);
    v = g_topology.load(std::memory_order_relaxed);
    if (v <= 0) {
        const platform::processor_layout layout = platform::processor_topology();
        v = layout.cores / (layout.nodes > 0 ? layout.nodes : 1);
        if (v < 1) v = 1;
        g_topology.store(v, std::memory_order_release);
    }
    return v;
}

namespace test_seams {
void force_offload_disabled(int32_t answer) { g_forced_disabled.store(answer < 0 ? -1 : answer); }
void set_offload_active_flag(int32_t word) { g_active_flag.store(word, std::memory_order_release); }
void set_processor_topology(int32_t cores_per_node) {
    g_topology.store(cores_per_node > 0 ? cores_per_node : 0, std::memory_order_release);
}
}  // namespace test_seams

}  // namespace qvr
