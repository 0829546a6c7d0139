// The memory manager: aligned blocks with a header, the raw allocator chosen
// once per process, and the optional high-bandwidth memory.
//
// qvr_malloc / qvr_calloc / qvr_free serve blocks that live as long as a
// descriptor or a table; short-lived workspace comes from the work-buffer
// cache (service/work_buffers.h). Every block is aligned to 64 bytes at least;
// a requested alignment counts only when it is a power of two of at least 64.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qvr {

// The 24 bytes just below every address qvr_malloc returns.
struct qvr_block_header {
    void* raw;           // the block as the raw allocator returned it
    uint64_t total;      // bytes asked of the raw allocator: size + alignment + 24
    int32_t registered;  // 1 when registered with the offload devices
    int32_t alignment;   // alignment actually used
};
static_assert(sizeof(qvr_block_header) == 24);

// The 32 bytes just below every block of the default raw allocator.
struct qvr_raw_header {
    void* base;              // start of the underlying allocation (this header)
    int32_t high_bandwidth;  // 1 when taken from the high-bandwidth-memory library
    int32_t reserved;
    uint64_t total;          // size of the underlying allocation: request + 32
    uint64_t page_size;      // 2097152 for 2 MB pages, else 4096
};
static_assert(sizeof(qvr_raw_header) == 32);

// The alignment used for a request: `alignment` when it is a power of two of
// at least 64, else 64.
inline uint64_t qvr_alignment_used(int32_t alignment) {
    return (alignment >= 64 && (alignment & (alignment - 1)) == 0) ? static_cast<uint64_t>(alignment) : 64;
}

// Aligned block of `size` bytes; null for size 0, for a size whose total would
// not fit in 64 bits, or when no memory can be had.
void* qvr_malloc(uint64_t size, int32_t alignment);
// Accepts null and any result of qvr_malloc / qvr_calloc.
void qvr_free(void* pointer);
// Zero-filled block of count * size bytes; null when the product overflows.
void* qvr_calloc(uint64_t count, uint64_t size, int32_t alignment);

// 1 when QVR_DISABLE_FAST_MM turns the work-buffer cache off, else 0. Reads
// the settings on the first call.
int32_t qvr_fast_mm_disabled();

// The memory manager's one question about the processor: whether it has the
// many-core feature set (AVX-512 F, CD, ER and PF), the only processor on
// which the high-bandwidth-memory library is looked for. The dispatch layer,
// which owns the processor's feature mask, installs it when the library
// starts; without it the answer is no.
using qvr_mm_processor_query = bool (*)();
void qvr_mm_set_hbw_processor_query(qvr_mm_processor_query query);

// The one-time set-up; every entry point runs it while it has not run yet.
void qvr_mm_init();
// Runs qvr_mm_init when the set-up has not run yet (one load otherwise).
void qvr_mm_ensure();

// The default raw allocator (C runtime memory, or high-bandwidth memory on a
// processor that has it when the library is present and the budget allows).
void* qvr_raw_malloc_default(size_t size);
void qvr_raw_free_default(void* block);
void* qvr_raw_realloc_default(void* block, size_t size);

// Allocation and release through the raw allocator triple chosen by
// qvr_mm_init (runs it when needed).
void* qvr_raw_alloc(size_t size);
void qvr_raw_release(void* block);

}  // namespace qvr
