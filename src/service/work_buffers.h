// The work-buffer cache: short-lived workspace for kernels and drivers.
//
//     void* w = qvr::qvr_buffer_alloc(bytes, 128);
//     if (!w) ...                 // fall back or report (qvr_check_alloc)
//     ...
//     qvr::qvr_buffer_free(w);
//
// Each thread keeps up to five blocks; a freed block stays in the cache and is
// handed out again to a later request that fits, so a routine called again
// and again gets its workspace back without touching the allocator. Requests
// above 128 MB, a sixth live block, and every request when QVR_DISABLE_FAST_MM
// is set go to qvr_malloc. A block may be freed by any thread.
#pragma once
#include <atomic>
#include <cstdint>

namespace qvr {

constexpr int32_t qvr_cache_entries = 5;
constexpr uint64_t qvr_cache_max_request = 134217728;  // 128 MB, still cached

// One thread's cache: five entries as parallel arrays. The fields that other
// threads read or clear while freeing a block (aligned, in_use, count,
// orphaned) are atomic words.
struct qvr_buffer_cache {
    void* raw[qvr_cache_entries];                     // null = entry empty
    std::atomic<void*> aligned[qvr_cache_entries];    // address handed out
    uint64_t requested[qvr_cache_entries];            // size of the last request served
    uint64_t total[qvr_cache_entries];                // bytes of the raw block: request + alignment
    std::atomic<int64_t> in_use[qvr_cache_entries];   // 1 handed out, 0 free
    std::atomic<int32_t> count;                       // entries used so far, 0 ... 5
    std::atomic<int32_t> orphaned;                    // owner ended with blocks still out
};

// The calling thread's number in the slot table.
struct qvr_thread_number {
    int32_t number;      // 0 = none yet
    int32_t generation;  // table generation when the number was given
};

// A thread-local key of a library service.
struct qvr_tls_key {
    std::atomic<uint32_t> index;          // the thread-local slot (platform::tls_none when none)
    void (*exit_routine)(void* value);    // what a thread's value needs when the thread ends
    std::atomic<int32_t> lock;            // spin lock of the creation step
    std::atomic<int32_t> flags;           // bit 0: index allocated
};
extern qvr_tls_key qvr_mm_key;

void* qvr_buffer_alloc(uint64_t size, int32_t alignment);
void qvr_buffer_free(void* pointer);

// Whether the test controls of test_seams.h refuse this request for work
// memory (qvr_buffer_alloc and qvr_calloc ask; each asking counts as one
// request). One relaxed load while no control is set.
bool qvr_work_request_refused(uint64_t size, int32_t alignment);
void qvr_buffer_free_thunk(void* pointer);

// The cache field of the slot of thread `number`, with the slot's lock held;
// null (no lock held) on failure. Flags: 1 assign (new number, missing table,
// chunk or cache), 2 exclusive (every lock of the table), 4 look up only.
std::atomic<qvr_buffer_cache*>* qvr_thread_slot_ex(int32_t number, int32_t generation, int32_t flags);
std::atomic<qvr_buffer_cache*>* qvr_thread_slot(int32_t number, int32_t generation);
// Releases what a successful qvr_thread_slot_ex took.
void qvr_thread_slot_release(std::atomic<qvr_buffer_cache*>* field, bool exclusive);

// Thread end: releases the calling thread's free cached blocks.
void qvr_free_thread_buffers();
void qvr_mm_thread_detach();
// Unload: releases every free cached block, and the slot table when nothing
// is handed out any more.
void qvr_free_all_buffers();
void qvr_slot_release_blocks(std::atomic<qvr_buffer_cache*>* field, int32_t* all_free);
// Exit routine of qvr_mm_key for one thread's number record.
void qvr_mm_thread_exit_callback(void* record);
// Exit-list callback that frees a key's thread-local slot.
int32_t qvr_tls_index_free_callback(void* key);

// The calling thread's number record (created when `create`); null when the
// key or the record cannot be had. Without `create` no key is made either.
qvr_thread_number* qvr_thread_number_get(bool create);

}  // namespace qvr
