// The memory manager: aligned blocks, the raw allocator and high-bandwidth
// memory.
#include "service/memory.h"
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include "platform/platform.h"
#include "service/env.h"
#include "service/messages.h"
#include "service/offload.h"
#include "service/spinlock.h"
#include "service/thread_record.h"
#include "service/work_buffers.h"

namespace qvr {
namespace {

using raw_alloc_fn = void* (*)(size_t);
using raw_realloc_fn = void* (*)(void*, size_t);
using raw_free_fn = void (*)(void*);
using hbw_version_fn = int (*)();
using hbw_alloc_fn = int (*)(void** result, size_t alignment, size_t size, int page_kind);
using hbw_free_fn = void (*)(void*);

constexpr uint64_t page_2m = 2097152;
constexpr uint64_t page_4k = 4096;
constexpr int hbw_pages_2m = 2;
constexpr int hbw_pages_4k = 1;

qvr_spinlock g_setup_lock{0};
qvr_spinlock g_settings_lock{0};
qvr_spinlock g_budget_lock{0};
qvr_spinlock g_register_lock{0};

std::atomic<int32_t> g_setup{-1};
std::atomic<int32_t> g_settings_read{-1};
std::atomic<int32_t> g_fast_mm_disabled{-1};
// Bytes of high-bandwidth memory still allowed: -1 unlimited, 0 none. Only
// the settings and the holders of the budget lock write it.
std::atomic<int64_t> g_budget{-1};

// Written by the set-up before it publishes g_setup = 1.
int32_t g_hbw_available = 0;
hbw_alloc_fn g_hbw_alloc = nullptr;
hbw_free_fn g_hbw_free = nullptr;
raw_alloc_fn g_raw_alloc = nullptr;
raw_realloc_fn g_raw_realloc = nullptr;
raw_free_fn g_raw_free = nullptr;

std::atomic<int32_t> g_register_state{3};

std::atomic<qvr_mm_processor_query> g_hbw_processor{nullptr};

bool hbw_processor() {
    const qvr_mm_processor_query q = g_hbw_processor.load(std::memory_order_acquire);
    return q && q();
}

inline void ensure_init() {
    if (g_setup.load(std::memory_order_acquire) == -1) qvr_mm_init();
}

inline qvr_block_header* header_of(void* p) { return static_cast<qvr_block_header*>(p) - 1; }
inline qvr_raw_header* raw_header_of(void* p) { return static_cast<qvr_raw_header*>(p) - 1; }

// The budget is limited (neither unlimited nor none). The set-up fixes which
// of the three it is; allocations move a limited budget but never to 0.
inline bool budget_limited() {
    int64_t b = g_budget.load(std::memory_order_relaxed);
    return b != -1 && b != 0;
}

// Brings the registration state up to date (read once per process).
int32_t registration_state() {
    int32_t s = g_register_state.load(std::memory_order_acquire);
    if (s != 3) return s;
    char text[8] = {};
    qvr_getenv("QVR_HMZ_REGISTER_MEMORY", text, 7);
    qvr_spin_guard g(&g_register_lock);
    s = g_register_state.load(std::memory_order_relaxed);
    if (s == 3) {
        s = std::atoi(text) != 0 ? 1 : 0;
        g_register_state.store(s, std::memory_order_release);
    }
    return s;
}

// atol as a 32-bit long: out-of-range text saturates.
int32_t atol32(const char* text) {
    long v = std::strtol(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t qvr_fast_mm_disabled() {
    if (g_settings_read.load(std::memory_order_acquire) == -1) {
        qvr_spin_guard g(&g_settings_lock);
        if (g_settings_read.load(std::memory_order_relaxed) == -1) {
            char buf[32];
            int32_t disabled = qvr_getenv("QVR_DISABLE_FAST_MM", buf, 32) > 0 ? 1 : 0;
            g_fast_mm_disabled.store(disabled, std::memory_order_relaxed);
            if (qvr_getenv("QVR_FAST_MEMORY_LIMIT", buf, 32) > 0) {
                int32_t mb = atol32(buf);
                g_budget.store(mb < 0 ? -1 : static_cast<int64_t>(mb) * 1048576, std::memory_order_relaxed);
            }
            g_settings_read.store(1, std::memory_order_release);
        }
    }
    return g_fast_mm_disabled.load(std::memory_order_relaxed);
}

void qvr_mm_set_hbw_processor_query(qvr_mm_processor_query query) {
    g_hbw_processor.store(query, std::memory_order_release);
}

void qvr_mm_init() {
    qvr_spin_guard g(&g_setup_lock);
    if (g_setup.load(std::memory_order_relaxed) != -1) return;
    if (g_settings_read.load(std::memory_order_acquire) == -1) qvr_fast_mm_disabled();

    if (hbw_processor()) {
        if (void* lib = qvr_load_library_by_name("bravtok.dll")) {
            auto version = reinterpret_cast<hbw_version_fn>(platform::get_proc_address(lib, "bravtok_get_version"));
            if (version && version() > 1000999) {
                auto a = reinterpret_cast<hbw_alloc_fn>(platform::get_proc_address(lib, "hbw_posix_memalign_psize"));
                auto f = reinterpret_cast<hbw_free_fn>(platform::get_proc_address(lib, "hbw_free"));
                if (a && f) {
                    g_hbw_alloc = a;
                    g_hbw_free = f;
                    g_hbw_available = 1;
                }
            } else if (qvr_verbose_flag()->load(std::memory_order_relaxed) == 1) {
                qvr_print_formatted(0, "%s\n", 1, "Minimal supported version of the bravtok library is 1.1.0");
            }
        }
    }

    const qvr_allocator_fns& fns = qvr_allocator();
    if (fns.malloc_fn == &std::malloc && fns.free_fn == &std::free && fns.realloc_fn == &std::realloc &&
        fns.calloc_fn == &std::calloc) {
        g_raw_alloc = &qvr_raw_malloc_default;
        g_raw_realloc = &qvr_raw_realloc_default;
        g_raw_free = &qvr_raw_free_default;
    } else {
        g_raw_alloc = fns.malloc_fn;
        g_raw_realloc = fns.realloc_fn;
        g_raw_free = fns.free_fn;
    }
    g_setup.store(1, std::memory_order_release);
}

void qvr_mm_ensure() { ensure_init(); }

void* qvr_raw_alloc(size_t size) {
    ensure_init();
    return g_raw_alloc(size);
}

void qvr_raw_release(void* block) {
    ensure_init();
    g_raw_free(block);
}

void* qvr_malloc(uint64_t size, int32_t alignment) {
    if (size == 0) return nullptr;
    ensure_init();
    const uint64_t a = qvr_alignment_used(alignment);
    const uint64_t total = size + a + sizeof(qvr_block_header);
    if (total < size || total > SIZE_MAX) return nullptr;
    auto raw = static_cast<char*>(g_raw_alloc(static_cast<size_t>(total)));
    if (!raw) return nullptr;
    auto addr = reinterpret_cast<uintptr_t>(raw) + a + sizeof(qvr_block_header);
    void* result = reinterpret_cast<void*>(addr & ~static_cast<uintptr_t>(a - 1));
    qvr_block_header* h = header_of(result);
    h->raw = raw;
    h->total = total;

    int32_t registered = 0;
    if (registration_state() == 1) {
        qvr_ao_session session;
        if (qvr_ao_session_begin(&session, "qvr_malloc", 1) == 0) {
            const int32_t n = qvr_ao_device_count();
            for (int32_t d = 1; d <= n; ++d) qvr_ao_register_buffer(result, static_cast<int64_t>(size), d);
            qvr_ao_session_end(&session);
            registered = 1;
        }
    }
    h->registered = registered;
    h->alignment = static_cast<int32_t>(a);
    return result;
}

void qvr_free(void* pointer) {
    if (!pointer) return;
    ensure_init();
    qvr_block_header* h = header_of(pointer);
    if (!h->raw) return;
    if (h->registered == 1 && registration_state() == 1) {
        qvr_ao_session session;
        if (qvr_ao_session_begin(&session, "qvr_free", 1) == 0) {
            const int32_t n = qvr_ao_device_count();
            for (int32_t d = 1; d <= n; ++d) qvr_ao_unregister_buffer(pointer, d);
            qvr_ao_session_end(&session);
        }
    }
    g_raw_free(h->raw);
}

void* qvr_calloc(uint64_t count, uint64_t size, int32_t alignment) {
    uint64_t n;
    if (__builtin_mul_overflow(count, size, &n)) return nullptr;
    // The work-memory test controls reach the zeroed work arrays too.
    if (qvr_work_request_refused(n, alignment)) return nullptr;
    void* p = qvr_malloc(n, alignment);
    if (!p) return nullptr;
    std::memset(p, 0, static_cast<size_t>(n));
    return p;
}

void* qvr_raw_malloc_default(size_t size) {
    // The header is added to the request: a request that leaves no room for
    // it cannot be served.
    if (size > SIZE_MAX - sizeof(qvr_raw_header)) return nullptr;
    ensure_init();
    const size_t total = size + sizeof(qvr_raw_header);

    bool use_hbw = false;
    bool locked = false;
    if (g_hbw_available) {
        if (g_budget.load(std::memory_order_relaxed) == -1) {
            use_hbw = true;
        } else if (budget_limited()) {
            qvr_spin_lock(&g_budget_lock);
            locked = true;
            use_hbw = total < static_cast<uint64_t>(g_budget.load(std::memory_order_relaxed));
        }
    }

    void* p = nullptr;
    int32_t from_hbw = 0;
    uint64_t page = page_4k;
    if (use_hbw) {
        if (g_hbw_alloc(&p, page_2m, total, hbw_pages_2m) == 0 && p) {
            from_hbw = 1;
            page = page_2m;
        } else if (p = nullptr, g_hbw_alloc(&p, page_4k, total, hbw_pages_4k) == 0 && p) {
            from_hbw = 1;
        } else {
            p = std::malloc(total);
        }
    } else {
        p = std::malloc(total);
    }

    if (locked) {
        if (from_hbw) g_budget.store(g_budget.load(std::memory_order_relaxed) - static_cast<int64_t>(total),
                                     std::memory_order_relaxed);
        qvr_spin_unlock(&g_budget_lock);
    }
    if (!p) return nullptr;
    auto* h = static_cast<qvr_raw_header*>(p);
    h->base = p;
    h->high_bandwidth = from_hbw;
    h->reserved = 0;
    h->total = total;
    h->page_size = page;
    return h + 1;
}

void qvr_raw_free_default(void* block) {
    if (!block) return;
    qvr_raw_header* h = raw_header_of(block);
    void* base = h->base;
    if (!base) return;
    ensure_init();
    bool locked = false;
    if (g_hbw_available && budget_limited()) {
        qvr_spin_lock(&g_budget_lock);
        locked = true;
    }
    if (h->high_bandwidth == 1) {
        if (locked)
            g_budget.store(g_budget.load(std::memory_order_relaxed) + static_cast<int64_t>(h->total),
                           std::memory_order_relaxed);
        if (locked) qvr_spin_unlock(&g_budget_lock);
        g_hbw_free(base);
        return;
    }
    if (locked) qvr_spin_unlock(&g_budget_lock);
    std::free(base);
}

void* qvr_raw_realloc_default(void* block, size_t size) {
    if (!block) return qvr_raw_malloc_default(size);
    if (size == 0) {
        qvr_raw_free_default(block);
        return nullptr;
    }
    void* fresh = qvr_raw_malloc_default(size);
    if (!fresh) return nullptr;
    const uint64_t old_size = raw_header_of(block)->total - sizeof(qvr_raw_header);
    std::memcpy(fresh, block, static_cast<size_t>(old_size < size ? old_size : size));
    qvr_raw_free_default(block);
    return fresh;
}

}  // namespace qvr
