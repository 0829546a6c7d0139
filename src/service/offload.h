// Coprocessor offload: the session and buffer-registration calls that the
// memory manager makes. No offload runtime is present on this host, so no
// device is ever known: the device count is 0, no session opens and no buffer
// can be registered.
#pragma once
#include <cstdint>

namespace qvr {

// The caller's record of one offload session.
struct qvr_ao_session {
    char name[128];     // routine name, at most 127 characters
    int64_t start;      // performance counter when the session opened
    double elapsed;     // seconds spent in sessions of this record
    int32_t open;       // 1 while a session is open
};

// Opens a session for the routine `name` (flag 1 waits for the offload lock,
// 0 only tries). 0 when a session is open, any other value when none is (then
// nothing has to be ended).
int32_t qvr_ao_session_begin(qvr_ao_session* record, const char* name, int32_t flag);

// Ends the session opened by qvr_ao_session_begin: 0 when one ran, else -1.
int32_t qvr_ao_session_end(qvr_ao_session* record);

// Number of offload devices; they are addressed as 1 ... count.
int32_t qvr_ao_device_count();

// Registers the host block [pointer, pointer + size) with `device`: 0 on
// success, -1 when it cannot be registered.
int32_t qvr_ao_register_buffer(void* pointer, int64_t size, int32_t device);

// Forgets the registration of `pointer` with `device`; always 0.
int32_t qvr_ao_unregister_buffer(void* pointer, int32_t device);

}  // namespace qvr
