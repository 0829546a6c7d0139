// Library entry, the per-thread service record and tear-down.
//
// qvr_dll_main is registered with the host layer, which delivers to it the
// module notifications: process attach when the library is loaded, thread
// detach when a thread that used the library's thread-local slots ends, and
// process detach when the library is unloaded (reserved null) or the process
// exits (reserved non-null).
#pragma once
#include <cstddef>
#include <cstdint>

namespace qvr {

// Notification reasons.
constexpr uint32_t qvr_reason_process_detach = 0;
constexpr uint32_t qvr_reason_process_attach = 1;
constexpr uint32_t qvr_reason_thread_attach = 2;
constexpr uint32_t qvr_reason_thread_detach = 3;

// The four allocation functions of the process, bound once at process attach:
// those of an allocator-replacement library when it publishes all four,
// otherwise the C runtime's own.
struct qvr_allocator_fns {
    void* (*malloc_fn)(size_t);
    void* (*calloc_fn)(size_t, size_t);
    void* (*realloc_fn)(void*, size_t);
    void (*free_fn)(void*);
};
// The bound functions (binding them first if the process-attach notification
// has not arrived yet, as for code that runs before the library's own
// start-up).
const qvr_allocator_fns& qvr_allocator();

// The per-thread service record. All fields start at zero; their meaning
// belongs to the vector-math error handling.
struct qvr_thread_record {
    int32_t vml_mode;
    int32_t vml_status;
    void* vml_callback;
    void* vml_arg_base;
};

int32_t qvr_dll_main(void* instance, uint32_t reason, void* reserved);
void qvr_bind_allocator();
void qvr_dll_detach(uint32_t reason);
void qvr_thread_detach_hook();
void qvr_process_detach_hook();
void qvr_cleanup_hook();
void qvr_library_cleanup();

// The calling thread's record, created on first use; never null (a failure
// prints message 760 and ends the process with exit code 3).
qvr_thread_record* qvr_thread_record_get();
// Frees `record`, or the calling thread's own when null, and clears the
// calling thread's slot.
void qvr_thread_record_release(qvr_thread_record* record);
// Frees the record slot and destroys the heap that holds every record.
void qvr_thread_records_destroy();

// 1 when the library's code lies in a shared object other than the main
// executable, else 0. Computed once.
int32_t qvr_is_loaded_as_dll();

// Name of the allocator-replacement library and of the four variables it
// exports, each holding a pointer to one allocation function.
inline constexpr const char* qvr_alloc_replacement_library = "qvr_alloc.dll";
inline constexpr const char* qvr_alloc_replacement_symbols[4] = {"qvr_replace_malloc", "qvr_replace_calloc",
                                                                 "qvr_replace_realloc", "qvr_replace_free"};

}  // namespace qvr
