// The work-buffer cache and the thread slot table.
#include "service/work_buffers.h"
#include <climits>
#include <cstddef>
#include <cstring>
#include <immintrin.h>
#include "platform/platform.h"
#include "service/env.h"
#include "service/memory.h"
#include "service/spinlock.h"
#include "service/test_seams.h"

namespace qvr {

qvr_tls_key qvr_mm_key{platform::tls_none, nullptr, 0, 0};

namespace {

// One slot per thread number, 64 bytes apart.
struct alignas(64) thread_slot {
    std::atomic<int32_t> lock_index;  // lock its current holder took (0 or > 1024: the shared word)
    std::atomic<qvr_buffer_cache*> cache;
};
static_assert(sizeof(thread_slot) == 64);

struct alignas(64) lock_word {
    std::atomic<int32_t> w;
};

constexpr int32_t flat_slots = 1024;
constexpr int32_t first_chunk = 10;
constexpr int32_t last_chunk = 62;
constexpr size_t table_pad = 4096;

// Word 0 is shared/exclusive (shared users add 2, an exclusive holder sets
// bit 0); word n is the lock of the slot of number n.
lock_word g_locks[flat_slots + 1];
qvr_spinlock g_growth_lock{0};
std::atomic<int32_t> g_counter{0};
std::atomic<int32_t> g_generation{0};
std::atomic<thread_slot*> g_flat{nullptr};
std::atomic<thread_slot*> g_chunks[last_chunk + 1];

// Test seam (test_seams.h): any of the three controls set makes every
// request look at them; otherwise a request pays one load for them.
std::atomic<bool> g_buffer_seam_active{false};
std::atomic<bool> g_fail_work_buffers{false};
std::atomic<int64_t> g_fail_request_index{0};  // 0: none
std::atomic<int64_t> g_requests_seen{0};
std::atomic<void (*)(uint64_t, int32_t, bool)> g_buffer_observer{nullptr};

void refresh_buffer_seam() {
    g_buffer_seam_active.store(g_fail_work_buffers.load() || g_fail_request_index.load() != 0 ||
                                   g_buffer_observer.load() != nullptr,
                               std::memory_order_relaxed);
}

// Whether the seam lets this request be served; tells the observer.
bool buffer_seam_serves(uint64_t size, int32_t alignment) {
    bool serve = !g_fail_work_buffers.load(std::memory_order_relaxed);
    const int64_t k = g_fail_request_index.load(std::memory_order_relaxed);
    if (k != 0 && g_requests_seen.fetch_add(1, std::memory_order_relaxed) + 1 == k) serve = false;
    if (auto observer = g_buffer_observer.load(std::memory_order_relaxed)) observer(size, alignment, serve);
    return serve;
}

// Every thread's number record comes from this heap: the unload reaches only
// the calling thread's record through the slot, and releases the records of
// the threads that are still alive by destroying the heap.
std::atomic<platform::private_heap*> g_number_heap{nullptr};

void free_number_record(qvr_thread_number* rec) {
    if (platform::private_heap* heap = g_number_heap.load(std::memory_order_acquire))
        platform::heap_free(heap, 0, rec);
}

// Exit-list callback of the memory manager's key: frees the key's slot (the
// calling thread's record goes to the key's exit routine on the way), then
// every other thread's record with the heap.
int32_t release_number_records(void*) {
    qvr_tls_index_free_callback(&qvr_mm_key);
    if (platform::private_heap* heap = g_number_heap.exchange(nullptr, std::memory_order_acq_rel))
        platform::heap_destroy(heap);
    return 0;
}

inline void spin_cas(std::atomic<int32_t>& w) {
    for (;;) {
        int32_t expected = 0;
        if (w.load(std::memory_order_relaxed) == 0 &&
            w.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        _mm_pause();
    }
}

void lock_exclusive() {
    spin_cas(g_locks[0].w);
    for (int32_t n = 1; n <= flat_slots; ++n) spin_cas(g_locks[n].w);
}

void unlock_exclusive() {
    for (int32_t n = 1; n <= flat_slots; ++n) g_locks[n].w.store(0, std::memory_order_release);
    g_locks[0].w.fetch_sub(1, std::memory_order_release);
}

void lock_for(int32_t number) {
    if (number >= 1 && number <= flat_slots) {
        spin_cas(g_locks[number].w);
    } else {
        g_locks[0].w.fetch_add(2, std::memory_order_acq_rel);
        while (g_locks[0].w.load(std::memory_order_acquire) & 1) _mm_pause();
    }
}

void unlock_for(int32_t lock_index) {
    if (lock_index >= 1 && lock_index <= flat_slots)
        g_locks[lock_index].w.store(0, std::memory_order_release);
    else
        g_locks[0].w.fetch_sub(2, std::memory_order_release);
}

inline int32_t floor_log2(uint32_t v) { return 31 - __builtin_clz(v); }

// A table of `slots` slots from the raw allocator: it starts at the first
// 4096-byte boundary strictly above the raw block, and the raw pointer is
// kept in the 8 bytes just below that start.
thread_slot* allocate_table(uint64_t slots) {
    const uint64_t bytes = slots * sizeof(thread_slot);
    void* raw = qvr_raw_alloc(static_cast<size_t>(bytes + table_pad));
    if (!raw) return nullptr;
    uintptr_t start = (reinterpret_cast<uintptr_t>(raw) / table_pad + 1) * table_pad;
    reinterpret_cast<void**>(start)[-1] = raw;
    std::memset(reinterpret_cast<void*>(start), 0, static_cast<size_t>(bytes));
    return reinterpret_cast<thread_slot*>(start);
}

void release_table(thread_slot* table) {
    if (table) qvr_raw_release(reinterpret_cast<void**>(table)[-1]);
}

// The slot of `number` (1 ... counter); allocates a missing table or chunk
// unless `lookup_only`.
thread_slot* find_slot(int32_t number, bool lookup_only) {
    std::atomic<thread_slot*>* cell;
    uint64_t slots;
    int64_t first;  // number held by index 0 of the table
    if (number <= flat_slots) {
        cell = &g_flat;
        slots = flat_slots;
        first = 1;
    } else {
        const int32_t k = floor_log2(static_cast<uint32_t>(number - 1));
        cell = &g_chunks[k];
        slots = uint64_t{1} << k;
        first = (int64_t{1} << k) + 1;
    }
    thread_slot* table = cell->load(std::memory_order_acquire);
    if (!table) {
        if (lookup_only) return nullptr;
        qvr_spin_guard g(&g_growth_lock);
        table = cell->load(std::memory_order_relaxed);
        if (!table) {
            table = allocate_table(slots);
            if (table) cell->store(table, std::memory_order_release);
        }
        if (!table) return nullptr;
    }
    return table + (number - first);
}

thread_slot* slot_of_field(std::atomic<qvr_buffer_cache*>* field) {
    return reinterpret_cast<thread_slot*>(reinterpret_cast<char*>(field) - offsetof(thread_slot, cache));
}

// Internal form of qvr_thread_slot_ex: `rec` is where a newly given number is
// recorded (may be null).
thread_slot* slot_ex(qvr_thread_number* rec, int32_t number, int32_t generation, int32_t flags) {
    const bool assign = flags & 1, exclusive = flags & 2, lookup_only = flags & 4;
    const int32_t entry_number = number;
    if (exclusive)
        lock_exclusive();
    else
        lock_for(entry_number);
    auto fail = [&]() -> thread_slot* {
        if (exclusive)
            unlock_exclusive();
        else
            unlock_for(entry_number);
        return nullptr;
    };

    if (number == 0 || generation != g_generation.load(std::memory_order_relaxed)) {
        if (!assign) return fail();
        const int32_t old = g_counter.fetch_add(1, std::memory_order_relaxed);
        if (old < 0 || old == INT32_MAX) return fail();  // numbers exhausted
        number = old + 1;
        generation = g_generation.load(std::memory_order_relaxed);
        if (rec) {
            rec->number = number;
            rec->generation = generation;
        }
    }
    if (number < 1 || number - 1 >= g_counter.load(std::memory_order_relaxed)) return fail();

    thread_slot* slot = find_slot(number, lookup_only);
    if (!slot) return fail();
    slot->lock_index.store(entry_number, std::memory_order_relaxed);
    if (assign && !slot->cache.load(std::memory_order_relaxed)) {
        if (void* mem = qvr_raw_alloc(sizeof(qvr_buffer_cache))) {
            std::memset(mem, 0, sizeof(qvr_buffer_cache));
            slot->cache.store(static_cast<qvr_buffer_cache*>(mem), std::memory_order_release);
        }
    }
    return slot;
}

void release_slot(thread_slot* slot) { unlock_for(slot->lock_index.load(std::memory_order_relaxed)); }

// Releases an entry's block. The handed-out address is cleared first, so that
// a thread searching for a block that now reuses the same memory can never
// match the stale entry.
void clear_entry(qvr_buffer_cache* c, int i) {
    c->aligned[i].store(nullptr, std::memory_order_relaxed);
    void* raw = c->raw[i];
    c->raw[i] = nullptr;
    c->total[i] = 0;
    c->requested[i] = 0;
    if (raw) qvr_raw_release(raw);
}

// Releases every free entry that holds a block; true when none is handed out.
bool release_free_entries(qvr_buffer_cache* c) {
    bool none_out = true;
    const int32_t n = c->count.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) {
        if (c->in_use[i].load(std::memory_order_acquire)) {
            none_out = false;
            continue;
        }
        if (c->raw[i]) clear_entry(c, i);
    }
    return none_out;
}

// Releases a cache whose owner has ended: its free blocks, and the cache
// itself once nothing of it is handed out. Needs the table exclusively.
void trim_orphan(thread_slot* slot) {
    qvr_buffer_cache* c = slot->cache.load(std::memory_order_relaxed);
    if (!c) return;
    if (release_free_entries(c)) {
        c->count.store(0, std::memory_order_relaxed);
        slot->cache.store(nullptr, std::memory_order_relaxed);
        qvr_raw_release(c);
    }
}

// Searches every cache for `pointer` and marks its entry free. `skip` is the
// caller's own slot (already searched). Returns the slot of the cache that
// held it, or null.
thread_slot* mark_free_anywhere(void* pointer, thread_slot* skip) {
    const int32_t counter = g_counter.load(std::memory_order_relaxed);
    for (int32_t number = 1; number <= counter; ++number) {
        thread_slot* slot = find_slot(number, true);
        if (!slot) {
            // A whole table or chunk is absent: go on with the next one.
            if (number <= flat_slots) {
                number = flat_slots;
            } else {
                const int32_t k = floor_log2(static_cast<uint32_t>(number - 1));
                if (k >= 30) break;
                number = (int32_t{1} << (k + 1));
            }
            continue;
        }
        if (slot == skip) continue;
        qvr_buffer_cache* c = slot->cache.load(std::memory_order_acquire);
        if (!c) continue;
        const int32_t n = c->count.load(std::memory_order_acquire);
        for (int i = 0; i < n && i < qvr_cache_entries; ++i) {
            if (c->aligned[i].load(std::memory_order_relaxed) == pointer) {
                c->in_use[i].store(0, std::memory_order_release);
                return slot;
            }
        }
    }
    return nullptr;
}

// The end of a free once the block's entry was searched for under the
// caller's lock (now released): a block found nowhere came from qvr_malloc;
// one found in a cache whose owner has ended lets that cache be trimmed.
void finish_free(void* pointer, thread_slot* found) {
    if (!found) {
        qvr_free(pointer);
        return;
    }
    qvr_buffer_cache* c = found->cache.load(std::memory_order_acquire);
    if (!c || !c->orphaned.load(std::memory_order_acquire)) return;
    lock_exclusive();
    // Another thread may have trimmed the cache meanwhile: look again under
    // the lock.
    c = found->cache.load(std::memory_order_relaxed);
    if (c && c->orphaned.load(std::memory_order_relaxed)) trim_orphan(found);
    unlock_exclusive();
}

// Frees `pointer` without a slot of the caller's own: the search runs under
// the shared word, as for threads without a small number.
void free_without_slot(void* pointer) {
    lock_for(0);
    thread_slot* found = mark_free_anywhere(pointer, nullptr);
    unlock_for(0);
    finish_free(pointer, found);
}

}  // namespace

// ---------------------------------------------------------------------------

qvr_thread_number* qvr_thread_number_get(bool create) {
    if (!(qvr_mm_key.flags.load(std::memory_order_acquire) & 1)) {
        // Without the key no thread holds a record: a look-up (a thread's
        // end, also after an unload) finds none and brings no key into being.
        if (!create) return nullptr;
        qvr_spin_guard g(&qvr_mm_key.lock);
        if (!(qvr_mm_key.flags.load(std::memory_order_relaxed) & 1)) {
            platform::private_heap* heap = platform::heap_create(0, 0, 0);
            const uint32_t index = heap ? platform::tls_alloc() : platform::tls_none;
            if (index != platform::tls_none) {
                g_number_heap.store(heap, std::memory_order_release);
                qvr_mm_key.exit_routine = &qvr_mm_thread_exit_callback;
                qvr_mm_key.index.store(index, std::memory_order_relaxed);
                qvr_mm_key.flags.store(1, std::memory_order_release);
                // The slot and the records are given back at unload.
                // Registered only when a slot was allocated, so that a
                // platform that keeps refusing slots cannot overflow the exit
                // list.
                qvr_register_exit_callback(&release_number_records, nullptr);
            } else if (heap) {
                platform::heap_destroy(heap);
            }
        }
    }
    if (!(qvr_mm_key.flags.load(std::memory_order_acquire) & 1)) return nullptr;
    const uint32_t index = qvr_mm_key.index.load(std::memory_order_relaxed);
    auto* rec = static_cast<qvr_thread_number*>(platform::tls_get_value(index));
    if (rec || !create) return rec;
    platform::private_heap* heap = g_number_heap.load(std::memory_order_acquire);
    rec = static_cast<qvr_thread_number*>(platform::heap_alloc(heap, 0, sizeof(qvr_thread_number)));
    if (!rec) return nullptr;
    rec->number = 0;
    rec->generation = 0;
    if (!platform::tls_set_value(index, rec)) {
        platform::heap_free(heap, 0, rec);
        return nullptr;
    }
    return rec;
}

std::atomic<qvr_buffer_cache*>* qvr_thread_slot_ex(int32_t number, int32_t generation, int32_t flags) {
    thread_slot* s = slot_ex(qvr_thread_number_get(false), number, generation, flags);
    return s ? &s->cache : nullptr;
}

std::atomic<qvr_buffer_cache*>* qvr_thread_slot(int32_t number, int32_t generation) {
    return qvr_thread_slot_ex(number, generation, 1);
}

void qvr_thread_slot_release(std::atomic<qvr_buffer_cache*>* field, bool exclusive) {
    if (!field) return;
    if (exclusive)
        unlock_exclusive();
    else
        release_slot(slot_of_field(field));
}

bool qvr_work_request_refused(uint64_t size, int32_t alignment) {
    return g_buffer_seam_active.load(std::memory_order_relaxed) && !buffer_seam_serves(size, alignment);
}

void* qvr_buffer_alloc(uint64_t size, int32_t alignment) {
    if (qvr_work_request_refused(size, alignment)) return nullptr;
    if (size == 0) return nullptr;
    qvr_mm_ensure();
    if (qvr_fast_mm_disabled() || size > qvr_cache_max_request) return qvr_malloc(size, alignment);

    qvr_thread_number* rec = qvr_thread_number_get(true);
    if (!rec) return qvr_malloc(size, alignment);
    thread_slot* slot = slot_ex(rec, rec->number, rec->generation, 1);
    if (!slot) return qvr_malloc(size, alignment);
    qvr_buffer_cache* c = slot->cache.load(std::memory_order_relaxed);
    if (!c) {
        release_slot(slot);
        return qvr_malloc(size, alignment);
    }

    const uint64_t a = qvr_alignment_used(alignment);
    const uint64_t need = size + a;
    const int32_t count = c->count.load(std::memory_order_relaxed);
    int take = -1, candidate = -1, smaller = -1;
    for (int i = 0; i < count; ++i) {
        if (c->in_use[i].load(std::memory_order_acquire)) continue;
        if (c->total[i] == need) {
            take = i;
            break;
        }
        if (c->total[i] > need) {
            if (candidate < 0 || c->total[i] < c->total[candidate]) candidate = i;
        } else if (smaller < 0) {
            smaller = i;
        }
    }
    if (take < 0) take = candidate;
    auto align_up = [a](void* raw) {
        return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + a - 1) & ~static_cast<uintptr_t>(a - 1));
    };

    if (take >= 0) {
        c->requested[take] = size;
        void* out = align_up(c->raw[take]);
        c->aligned[take].store(out, std::memory_order_relaxed);
        c->in_use[take].store(1, std::memory_order_relaxed);
        release_slot(slot);
        return out;
    }

    int entry;
    if (count < qvr_cache_entries) {
        entry = count;
    } else if (smaller >= 0) {
        entry = smaller;
        clear_entry(c, entry);
    } else {
        release_slot(slot);
        return qvr_malloc(size, alignment);
    }
    void* raw = qvr_raw_alloc(static_cast<size_t>(need));
    if (!raw) {
        release_slot(slot);
        return nullptr;
    }
    c->raw[entry] = raw;
    c->requested[entry] = size;
    c->total[entry] = need;
    void* out = align_up(raw);
    c->in_use[entry].store(1, std::memory_order_relaxed);
    c->aligned[entry].store(out, std::memory_order_relaxed);
    if (entry == count) c->count.store(count + 1, std::memory_order_release);
    release_slot(slot);
    return out;
}

void qvr_buffer_free(void* pointer) {
    if (!pointer) return;
    qvr_mm_ensure();
    if (qvr_fast_mm_disabled()) {
        qvr_free(pointer);
        return;
    }
    qvr_thread_number* rec = qvr_thread_number_get(true);
    thread_slot* slot = rec ? slot_ex(rec, rec->number, rec->generation, 1) : nullptr;
    if (!slot) {
        free_without_slot(pointer);
        return;
    }
    if (qvr_buffer_cache* c = slot->cache.load(std::memory_order_relaxed)) {
        const int32_t n = c->count.load(std::memory_order_relaxed);
        for (int i = 0; i < n; ++i) {
            if (c->aligned[i].load(std::memory_order_relaxed) == pointer) {
                c->in_use[i].store(0, std::memory_order_release);
                release_slot(slot);
                return;
            }
        }
    }
    thread_slot* found = mark_free_anywhere(pointer, slot);
    release_slot(slot);
    finish_free(pointer, found);
}

void qvr_buffer_free_thunk(void* pointer) { qvr_buffer_free(pointer); }

void qvr_free_thread_buffers() {
    // A thread that never took a number holds nothing in the table; it is
    // not given a number (nor a record) on its way out.
    qvr_thread_number* rec = qvr_thread_number_get(false);
    if (!rec) return;
    qvr_mm_ensure();
    qvr_fast_mm_disabled();
    if (thread_slot* slot = slot_ex(rec, rec->number, rec->generation, 4)) {
        if (qvr_buffer_cache* c = slot->cache.load(std::memory_order_relaxed)) {
            if (release_free_entries(c)) c->count.store(0, std::memory_order_relaxed);
        }
        release_slot(slot);
    }
    // The number record belongs to the ending thread alone: release it with
    // the thread instead of leaking one per thread.
    platform::tls_set_value(qvr_mm_key.index.load(std::memory_order_relaxed), nullptr);
    free_number_record(rec);
}

void qvr_mm_thread_exit_callback(void* record) {
    if (!record) return;
    auto* rec = static_cast<qvr_thread_number*>(record);
    qvr_mm_ensure();
    qvr_fast_mm_disabled();
    if (thread_slot* slot = slot_ex(nullptr, rec->number, rec->generation, 6)) {
        if (qvr_buffer_cache* c = slot->cache.load(std::memory_order_relaxed)) {
            if (release_free_entries(c)) {
                c->count.store(0, std::memory_order_relaxed);
                slot->cache.store(nullptr, std::memory_order_relaxed);
                qvr_raw_release(c);
            } else {
                c->orphaned.store(1, std::memory_order_release);
            }
        }
        unlock_exclusive();
    }
    free_number_record(rec);
}

void qvr_slot_release_blocks(std::atomic<qvr_buffer_cache*>* field, int32_t* all_free) {
    qvr_buffer_cache* c = field->load(std::memory_order_relaxed);
    if (!c) return;
    if (c->orphaned.load(std::memory_order_relaxed)) {
        *all_free = 0;
        return;
    }
    if (release_free_entries(c)) {
        c->count.store(0, std::memory_order_relaxed);
        field->store(nullptr, std::memory_order_relaxed);
        qvr_raw_release(c);
    } else {
        *all_free = 0;
    }
}

void qvr_free_all_buffers() {
    qvr_fast_mm_disabled();
    qvr_mm_ensure();
    int32_t all_free = 1;
    lock_exclusive();
    const int32_t counter = g_counter.load(std::memory_order_relaxed);
    for (int32_t number = 1; number <= counter; ++number) {
        if (thread_slot* slot = find_slot(number, true)) qvr_slot_release_blocks(&slot->cache, &all_free);
    }
    if (all_free) {
        release_table(g_flat.exchange(nullptr, std::memory_order_relaxed));
        for (int k = first_chunk; k <= last_chunk; ++k) release_table(g_chunks[k].exchange(nullptr, std::memory_order_relaxed));
        g_generation.fetch_add(1, std::memory_order_relaxed);
        g_counter.store(0, std::memory_order_relaxed);
    }
    unlock_exclusive();
}

int32_t qvr_tls_index_free_callback(void* key_arg) {
    auto* key = static_cast<qvr_tls_key*>(key_arg);
    if (!key || !(key->flags.load(std::memory_order_acquire) & 1)) return 0;
    key->flags.store(0, std::memory_order_release);
    const uint32_t index = key->index.exchange(platform::tls_none, std::memory_order_acq_rel);
    // The calling thread's value would be lost with the slot: hand it to the
    // key's exit routine first.
    if (void* value = platform::tls_get_value(index)) {
        platform::tls_set_value(index, nullptr);
        if (key->exit_routine) key->exit_routine(value);
    }
    platform::tls_free(index);
    return 0;
}

namespace test_seams {
void set_work_buffer_failure(bool fail) {
    g_fail_work_buffers.store(fail);
    refresh_buffer_seam();
}

void fail_work_buffer_request(int64_t k) {
    g_requests_seen.store(0);
    g_fail_request_index.store(k > 0 ? k : 0);
    refresh_buffer_seam();
}

void set_work_buffer_observer(void (*observer)(uint64_t size, int32_t alignment, bool served)) {
    g_buffer_observer.store(observer);
    refresh_buffer_seam();
}

int64_t thread_number_records() {
    return static_cast<int64_t>(platform::heap_used(g_number_heap.load(std::memory_order_acquire)) /
                                sizeof(qvr_thread_number));
}
}  // namespace test_seams

}  // namespace qvr
