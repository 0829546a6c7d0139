// Test-only controls of the service core. Never used by the library itself.
#pragma once
#include <cstdint>

namespace qvr::test_seams {

// The controls below act on every request for work memory: qvr_buffer_alloc
// and qvr_calloc (a request whose size overflows never reaches them).
//
// While set, every qvr_buffer_alloc returns null, as when no workspace can be
// had, so that callers' fallbacks for a missing work buffer can be tested.
void set_work_buffer_failure(bool fail);

// Counting from this call, the k-th qvr_buffer_alloc returns null (k = 1: the
// next one) and every other request is served as usual; 0 (or less) clears
// it. Requests are counted over all threads.
void fail_work_buffer_request(int64_t k);

// Installs a function told of every qvr_buffer_alloc request (size,
// alignment, and whether the controls above let it be served), before it is
// served; null removes it. Every thread's requests reach it.
void set_work_buffer_observer(void (*observer)(uint64_t size, int32_t alignment, bool served));

// Number records of the work-buffer cache currently allocated, those of
// every thread together.
int64_t thread_number_records();

// Binds the four allocation functions again as at process attach, after
// releasing a replacement library bound before. The memory manager chooses
// its raw allocator once, at its first use, so rebind before that.
void rebind_allocator();

}  // namespace qvr::test_seams
