// Module lifecycle and thread-local slots.
//
// The library's notifications come from three sources and go to the routine
// that the layer above registers (set_module_entry):
//   - process attach: an ELF constructor, when the object is loaded. The
//     static initialiser that registers the routine may run before or after
//     it; whichever of the two comes second delivers the attach;
//   - thread detach: a pthread key whose destructor runs when a thread ends.
//     Every thread that stores a value in one of our thread-local slots gets
//     the key set, so exactly the threads that hold something of ours are
//     told. The slots' values live in our own thread-local cells, which stay
//     readable while the key destructors run;
//   - process detach: an ELF destructor. It runs both when the object is
//     unloaded by dlclose and when the process exits. At exit the C library
//     first runs the atexit handlers and only then the objects' destructors,
//     while dlclose runs our destructor before our atexit handlers; a handler
//     registered at attach therefore tells the two apart.
//
// Thread-local slots are a table of generation-stamped cells per thread, so
// that a freshly allocated slot reads null in every thread, as a new slot
// must, without visiting the other threads.
#include <atomic>
#include <mutex>
#include <pthread.h>
#include "platform/platform.h"

// The exit handler is registered for this object alone (not through atexit,
// which some runtimes file under no object at all), so that dlclose drops it
// together with the object's code.
extern "C" int __cxa_atexit(void (*fn)(void*), void* arg, void* dso);
extern "C" void* __dso_handle;

namespace qvr::platform {
namespace {

constexpr uint32_t tls_slots = 64;

struct tls_cell {
    uint64_t generation;
    void* value;
};

// Generation of each slot: even = free, odd = allocated. A cell is valid only
// when its stamp equals the slot's current (odd) generation.
std::atomic<uint64_t> g_slot_gen[tls_slots];
std::mutex g_slot_lock;

thread_local tls_cell t_cells[tls_slots];
thread_local bool t_detach_armed = false;

pthread_key_t g_detach_key;
std::atomic<bool> g_detach_key_ok{false};
std::atomic<bool> g_process_exiting{false};
int g_module_tag;

std::atomic<module_entry> g_entry{nullptr};
// 0 before the load's constructor ran, 1 loaded with the attach not yet
// delivered, 2 delivered.
std::atomic<int32_t> g_attach_state{0};

void notify(uint32_t reason, void* reserved) {
    if (module_entry e = g_entry.load(std::memory_order_acquire)) e(&g_module_tag, reason, reserved);
}

// Delivers the process attach once both the load and a registered routine
// are there.
void deliver_attach() {
    module_entry e = g_entry.load(std::memory_order_acquire);
    if (!e) return;
    int32_t loaded = 1;
    if (g_attach_state.compare_exchange_strong(loaded, 2, std::memory_order_acq_rel, std::memory_order_acquire))
        e(&g_module_tag, module_process_attach, nullptr);
}

void on_thread_exit(void*) { notify(module_thread_detach, nullptr); }

void on_process_exit(void*) { g_process_exiting.store(true, std::memory_order_relaxed); }

void arm_thread_detach() {
    if (t_detach_armed || !g_detach_key_ok.load(std::memory_order_acquire)) return;
    if (pthread_setspecific(g_detach_key, &g_module_tag) == 0) t_detach_armed = true;
}

__attribute__((constructor)) void module_attach() {
    if (pthread_key_create(&g_detach_key, on_thread_exit) == 0) g_detach_key_ok.store(true, std::memory_order_release);
    __cxa_atexit(on_process_exit, nullptr, &__dso_handle);
    g_attach_state.store(1, std::memory_order_release);
    deliver_attach();
}

__attribute__((destructor)) void module_detach() {
    if (g_process_exiting.load(std::memory_order_relaxed)) {
        // The process is ending: nothing is released.
        notify(module_process_detach, &g_module_tag);
        return;
    }
    notify(module_process_detach, nullptr);
    // No thread may call into this object once it is unmapped: threads that
    // outlive the unload end without our key destructor.
    if (g_detach_key_ok.exchange(false, std::memory_order_acq_rel)) pthread_key_delete(g_detach_key);
}

}  // namespace

void set_module_entry(module_entry entry) {
    g_entry.store(entry, std::memory_order_release);
    deliver_attach();
}

uint32_t tls_alloc() {
    std::lock_guard<std::mutex> g(g_slot_lock);
    for (uint32_t i = 0; i < tls_slots; ++i) {
        uint64_t gen = g_slot_gen[i].load(std::memory_order_relaxed);
        if ((gen & 1) == 0) {
            g_slot_gen[i].store(gen + 1, std::memory_order_release);
            return i;
        }
    }
    return tls_none;
}

bool tls_free(uint32_t index) {
    if (index >= tls_slots) return false;
    std::lock_guard<std::mutex> g(g_slot_lock);
    uint64_t gen = g_slot_gen[index].load(std::memory_order_relaxed);
    if ((gen & 1) == 0) return false;
    g_slot_gen[index].store(gen + 1, std::memory_order_release);
    return true;
}

void* tls_get_value(uint32_t index) {
    if (index >= tls_slots) return nullptr;
    uint64_t gen = g_slot_gen[index].load(std::memory_order_acquire);
    const tls_cell& c = t_cells[index];
    return ((gen & 1) && c.generation == gen) ? c.value : nullptr;
}

bool tls_set_value(uint32_t index, void* value) {
    if (index >= tls_slots) return false;
    uint64_t gen = g_slot_gen[index].load(std::memory_order_acquire);
    if ((gen & 1) == 0) return false;
    t_cells[index] = {gen, value};
    if (value) arm_thread_detach();
    return true;
}

}  // namespace qvr::platform
