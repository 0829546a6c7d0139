// Library entry, allocator binding, per-thread service records and the
// one-time cleanup at unload.
#include "service/thread_record.h"
#include <atomic>
#include <cstdlib>
#include "platform/platform.h"
#include "service/env.h"
#include "service/errors.h"
#include "service/messages.h"
#include "service/spinlock.h"
#include "service/test_seams.h"
#include "service/work_buffers.h"

namespace qvr {
namespace {

// ---------------------------------------------------------------------------
// Allocation functions.

// Bound at process attach (or, for code that runs before the library's own
// start-up, on first use, which is equally single-threaded) and released at
// unload: no lock is needed, and none is taken, so that nothing of the rest
// of the library runs at attach.
qvr_allocator_fns g_alloc{};
std::atomic<int32_t> g_alloc_bound{0};
// The replacement library stays loaded while its functions are bound: they
// are called for every block until the library is unloaded itself.
void* g_alloc_library = nullptr;

void release_alloc_library() {
    if (g_alloc_library) {
        platform::free_library(g_alloc_library);
        g_alloc_library = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Thread records.

std::atomic<uint32_t> g_record_slot{platform::tls_none};
std::atomic<platform::private_heap*> g_record_heap{nullptr};
qvr_spinlock g_slot_lock{0};  // lock A: allocation of the record slot
qvr_spinlock g_heap_lock{0};  // lock B: creation of the private heap

std::atomic<int32_t> g_loaded_as_dll{-1};

qvr_spinlock g_cleanup_lock{0};
std::atomic<int32_t> g_cleanup_done{0};

static_assert(qvr_reason_process_detach == platform::module_process_detach &&
              qvr_reason_process_attach == platform::module_process_attach &&
              qvr_reason_thread_attach == platform::module_thread_attach &&
              qvr_reason_thread_detach == platform::module_thread_detach);

// The host layer tells qvr_dll_main of the load, of thread ends and of the
// unload from here on; a load that came first is delivered by this very
// registration, so the order of the static initialisers does not matter.
[[maybe_unused]] const bool g_entry_registered = (platform::set_module_entry(&qvr_dll_main), true);

[[noreturn]] void record_failure() {
    qvr_print_message(0, 760, 0);
    qvr_fatal_exit(3);
}

}  // namespace

void qvr_bind_allocator() {
    if (g_alloc_bound.load(std::memory_order_acquire)) return;
    qvr_allocator_fns fns{&std::malloc, &std::calloc, &std::realloc, &std::free};
    if (void* lib = platform::load_library(qvr_alloc_replacement_library)) {
        // Each export is a variable that holds the function's address.
        void* vars[4];
        bool all = true;
        for (int i = 0; i < 4; ++i) {
            vars[i] = platform::get_proc_address(lib, qvr_alloc_replacement_symbols[i]);
            if (!vars[i] || !*static_cast<void**>(vars[i])) all = false;
        }
        if (all) {
            fns.malloc_fn = *static_cast<decltype(fns.malloc_fn)*>(vars[0]);
            fns.calloc_fn = *static_cast<decltype(fns.calloc_fn)*>(vars[1]);
            fns.realloc_fn = *static_cast<decltype(fns.realloc_fn)*>(vars[2]);
            fns.free_fn = *static_cast<decltype(fns.free_fn)*>(vars[3]);
            g_alloc_library = lib;
        } else {
            platform::free_library(lib);
        }
    }
    g_alloc = fns;
    g_alloc_bound.store(1, std::memory_order_release);
}

const qvr_allocator_fns& qvr_allocator() {
    if (!g_alloc_bound.load(std::memory_order_acquire)) qvr_bind_allocator();
    return g_alloc;
}

int32_t qvr_dll_main(void*, uint32_t reason, void* reserved) {
    switch (reason) {
        case qvr_reason_process_attach:
            qvr_bind_allocator();
            break;
        case qvr_reason_thread_detach:
            qvr_dll_detach(qvr_reason_thread_detach);
            qvr_thread_detach_hook();
            break;
        case qvr_reason_process_detach:
            if (reserved) break;  // the process is ending: nothing is released
            qvr_dll_detach(qvr_reason_process_detach);
            qvr_process_detach_hook();
            // Nothing of the library can call the bound functions any more.
            release_alloc_library();
            break;
        default:
            break;
    }
    return 1;
}

void qvr_dll_detach(uint32_t reason) {
    if (reason == qvr_reason_thread_detach) {
        qvr_thread_record_release(nullptr);
    } else if (reason == qvr_reason_process_detach) {
        qvr_thread_record_release(nullptr);
        qvr_thread_records_destroy();
    }
}

void qvr_thread_detach_hook() { qvr_mm_thread_detach(); }
void qvr_mm_thread_detach() { qvr_free_thread_buffers(); }
void qvr_process_detach_hook() { qvr_cleanup_hook(); }
void qvr_cleanup_hook() { qvr_library_cleanup(); }

void qvr_library_cleanup() {
    if (g_cleanup_done.load(std::memory_order_acquire)) return;
    qvr_spin_guard g(&g_cleanup_lock);
    if (g_cleanup_done.load(std::memory_order_relaxed)) return;
    qvr_free_all_buffers();
    qvr_run_exit_callbacks_2();
    qvr_run_exit_callbacks();
    g_cleanup_done.store(1, std::memory_order_release);
}

qvr_thread_record* qvr_thread_record_get() {
    uint32_t slot = g_record_slot.load(std::memory_order_acquire);
    if (slot == platform::tls_none) {
        {
            qvr_spin_guard g(&g_slot_lock);
            slot = g_record_slot.load(std::memory_order_relaxed);
            if (slot == platform::tls_none) {
                slot = platform::tls_alloc();
                g_record_slot.store(slot, std::memory_order_release);
            }
        }
        // Without a slot the steps below cannot store a record and end the
        // process.
        if (slot == platform::tls_none) qvr_print_message(0, 760, 0);
    }
    if (auto* r = static_cast<qvr_thread_record*>(platform::tls_get_value(slot))) return r;

    platform::private_heap* heap = g_record_heap.load(std::memory_order_acquire);
    if (!heap) {
        qvr_spin_guard g(&g_heap_lock);
        heap = g_record_heap.load(std::memory_order_relaxed);
        if (!heap) {
            heap = platform::heap_create(0, 32, 0);
            g_record_heap.store(heap, std::memory_order_release);
        }
    }
    if (!heap) record_failure();
    auto* r = static_cast<qvr_thread_record*>(platform::heap_alloc(heap, 0, sizeof(qvr_thread_record)));
    if (!r) record_failure();
    if (!platform::tls_set_value(slot, r)) {
        platform::heap_free(heap, 0, r);
        record_failure();
    }
    r->vml_mode = 0;
    r->vml_status = 0;
    r->vml_callback = nullptr;
    r->vml_arg_base = nullptr;
    return r;
}

void qvr_thread_record_release(qvr_thread_record* record) {
    uint32_t slot = g_record_slot.load(std::memory_order_acquire);
    if (slot == platform::tls_none) return;
    if (!record) record = static_cast<qvr_thread_record*>(platform::tls_get_value(slot));
    if (record) {
        if (platform::private_heap* heap = g_record_heap.load(std::memory_order_acquire))
            platform::heap_free(heap, 0, record);
    }
    platform::tls_set_value(slot, nullptr);
}

void qvr_thread_records_destroy() {
    uint32_t slot = g_record_slot.exchange(platform::tls_none, std::memory_order_acq_rel);
    if (slot != platform::tls_none) platform::tls_free(slot);
    if (platform::private_heap* heap = g_record_heap.exchange(nullptr, std::memory_order_acq_rel))
        platform::heap_destroy(heap);
}

int32_t qvr_is_loaded_as_dll() {
    int32_t v = g_loaded_as_dll.load(std::memory_order_relaxed);
    if (v != -1) return v;
    v = platform::address_in_shared_object(reinterpret_cast<const void*>(&qvr_is_loaded_as_dll)) == 1 ? 1 : 0;
    g_loaded_as_dll.store(v, std::memory_order_relaxed);
    return v;
}

namespace test_seams {
void rebind_allocator() {
    release_alloc_library();
    g_alloc_bound.store(0, std::memory_order_release);
    qvr_bind_allocator();
}
}  // namespace test_seams

}  // namespace qvr
