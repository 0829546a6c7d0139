// Private heaps, critical sections, libraries loaded by name, the monotonic
// clock and process termination.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <new>
#include <sched.h>
#include <string>
#include <strings.h>
#include <sys/auxv.h>
#include <unistd.h>
#include "platform/platform.h"

namespace qvr::platform {

// ---------------------------------------------------------------------------
// Private heaps: every block is linked into its heap so that destroying the
// heap releases whatever is still in it.

namespace {
struct heap_node {
    heap_node* prev;
    heap_node* next;
    private_heap* owner;
    size_t size;  // also keeps the payload 16-byte aligned
};
static_assert(sizeof(heap_node) % 16 == 0);
}  // namespace

struct private_heap {
    std::mutex lock;
    heap_node* head = nullptr;
    size_t max_size = 0;
    size_t used = 0;
};

private_heap* heap_create(uint32_t, size_t, size_t max_size) {
    auto* h = new (std::nothrow) private_heap;
    if (h) h->max_size = max_size;
    return h;
}

void* heap_alloc(private_heap* heap, uint32_t flags, size_t size) {
    if (!heap || size > SIZE_MAX - sizeof(heap_node)) return nullptr;
    std::lock_guard<std::mutex> g(heap->lock);
    if (heap->max_size && (size > heap->max_size || heap->used > heap->max_size - size)) return nullptr;
    auto* n = static_cast<heap_node*>(std::malloc(sizeof(heap_node) + size));
    if (!n) return nullptr;
    n->prev = nullptr;
    n->next = heap->head;
    n->owner = heap;
    n->size = size;
    if (heap->head) heap->head->prev = n;
    heap->head = n;
    heap->used += size;
    return n + 1;
}

bool heap_free(private_heap* heap, uint32_t, void* block) {
    if (!heap || !block) return false;
    heap_node* n = static_cast<heap_node*>(block) - 1;
    std::lock_guard<std::mutex> g(heap->lock);
    if (n->owner != heap) return false;
    if (n->prev)
        n->prev->next = n->next;
    else
        heap->head = n->next;
    if (n->next) n->next->prev = n->prev;
    heap->used -= n->size;
    n->owner = nullptr;
    std::free(n);
    return true;
}

size_t heap_used(private_heap* heap) {
    if (!heap) return 0;
    std::lock_guard<std::mutex> g(heap->lock);
    return heap->used;
}

bool heap_destroy(private_heap* heap) {
    if (!heap) return false;
    heap_node* n = heap->head;
    while (n) {
        heap_node* next = n->next;
        std::free(n);
        n = next;
    }
    delete heap;
    return true;
}

// ---------------------------------------------------------------------------
// Critical sections.

struct critical_section {
    std::recursive_mutex m;
};

critical_section* critical_section_create() { return new (std::nothrow) critical_section; }
void critical_section_enter(critical_section* cs) { cs->m.lock(); }
bool critical_section_try_enter(critical_section* cs) { return cs->m.try_lock(); }
void critical_section_leave(critical_section* cs) { cs->m.unlock(); }
void critical_section_destroy(critical_section* cs) { delete cs; }

// ---------------------------------------------------------------------------
// Libraries loaded by name.

namespace {
std::atomic<const library_source*> g_libsrc{nullptr};
}

const library_source* set_library_source(const library_source* src) {
    return g_libsrc.exchange(src, std::memory_order_acq_rel);
}

void* load_library(const char* name) {
    if (!name) return nullptr;
    size_t len = strnlen(name, 260);
    if (len == 0 || len >= 260) return nullptr;
    if (std::memchr(name, '/', len) || std::memchr(name, '\\', len)) return nullptr;
    if (const library_source* s = g_libsrc.load(std::memory_order_acquire)) return s->load(s->ctx, name);
    // "x.dll" is the shared object "libx.so".
    std::string file(name, len);
    if (len > 4 && strcasecmp(file.c_str() + len - 4, ".dll") == 0) file = "lib" + file.substr(0, len - 4) + ".so";
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* get_proc_address(void* library, const char* symbol) {
    if (!library || !symbol) return nullptr;
    if (const library_source* s = g_libsrc.load(std::memory_order_acquire)) return s->symbol(s->ctx, library, symbol);
    return dlsym(library, symbol);
}

void free_library(void* library) {
    if (!library) return;
    if (const library_source* s = g_libsrc.load(std::memory_order_acquire)) {
        if (s->release) s->release(s->ctx, library);
        return;
    }
    dlclose(library);
}

// ---------------------------------------------------------------------------
// Module of an address.

int32_t address_in_shared_object(const void* code) {
    Dl_info info;
    struct link_map* lm = nullptr;
    if (!dladdr1(code, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm) return -1;
    // The main executable is the object that holds the process's program
    // headers.
    Dl_info main_info;
    struct link_map* main_lm = nullptr;
    const void* phdr = reinterpret_cast<const void*>(getauxval(AT_PHDR));
    if (!phdr || !dladdr1(phdr, &main_info, reinterpret_cast<void**>(&main_lm), RTLD_DL_LINKMAP) || !main_lm)
        return -1;
    return lm == main_lm ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Clock, scheduling, process.

int64_t performance_counter() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t performance_frequency() { return 1000000000; }

void yield_thread() { sched_yield(); }

void terminate_process(uint32_t code) {
    std::fflush(nullptr);
    _exit(static_cast<int>(code));
}

}  // namespace qvr::platform
