// Coprocessor offload: the session and buffer-registration calls that the
// memory manager makes, and the state the offload-aware factorisation entries
// read and leave. No offload runtime is present on this host, so no device is
// ever known: the device count is 0, no session opens (unless a test lets it)
// and no buffer can be registered.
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
// nothing has to be ended). The record is filled first: name, elapsed 0, start
// unset. Bringing the layer up fails on this host: the lock is left and, when
// the calling thread's offload state reads 1, 2 is stored (-2 while the
// active flag has bit 0 set). A session that opens (tests only) stores 0 over
// a state of 1 and holds the lock until qvr_ao_session_end.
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

// 1 when automatic offload is not to be used, else 0. QVR_HMZ_ENABLE is read
// once per process (any base strtol accepts; unset, empty or not wholly
// numeric counts as 0): with the setting 0 the answer is 1 while the layer's
// state is 0 (never brought up) or 3, with a nonzero setting only when it is
// 3. Nothing on this host moves the layer's state from 0.
int32_t qvr_ao_disabled();

// The calling thread's offload state: 1 while no thread of the process has
// stored one, else the value this thread stored last (0 when it never did).
int32_t qvr_ao_tls_get();

// Stores the calling thread's offload state (the thread-local slot is taken
// once per process, under a spin lock, and given back at unload); answers the
// previous reading.
int32_t qvr_ao_tls_set(int32_t value);

// The process-wide offload-active flag word (callers test bit 0). Nothing in
// the library sets it: 0.
int32_t qvr_ao_active_flag();

// Physical cores per NUMA node (integer division, nodes counted as at least
// 1), computed once under a lock.
int32_t qvr_processor_topology();

namespace test_seams {

// While on, a session start that takes the offload lock succeeds, as with a
// card ready: the lock is held until the session ends.
void set_offload_sessions_run(bool on);

// Replaces the answer of qvr_ao_disabled: 0 or 1; a negative value restores
// the real answer.
void force_offload_disabled(int32_t answer);

// Sets the offload-active flag word.
void set_offload_active_flag(int32_t word);

// The routine name of the latest session start on the calling thread ("" when
// none was tried since the last forget_offload_session_name on it).
const char* last_offload_session_name();
void forget_offload_session_name();

// Pins the answer of qvr_processor_topology (cores per NUMA node); a value
// below 1 makes the next call read the machine again.
void set_processor_topology(int32_t cores_per_node);

}  // namespace test_seams

}  // namespace qvr
