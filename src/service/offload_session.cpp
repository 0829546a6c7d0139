// Offload sessions and buffer registration on a host without an offload
// runtime.
#include "service/offload.h"
#include <cstring>

namespace qvr {

int32_t qvr_ao_session_begin(qvr_ao_session* record, const char* name, int32_t) {
    if (!record) return -1;
    std::memset(record->name, 0, sizeof record->name);
    if (name) std::strncpy(record->name, name, sizeof record->name - 1);
    record->open = 0;
    // Without an offload runtime there is no device to work with, so no
    // session is opened.
    return 1;
}

int32_t qvr_ao_session_end(qvr_ao_session* record) {
    if (!record || !record->open) return -1;
    record->open = 0;
    return 0;
}

int32_t qvr_ao_device_count() { return 0; }

// With no device known every device number is out of range, so nothing can
// be registered.
int32_t qvr_ao_register_buffer(void*, int64_t, int32_t) { return -1; }

int32_t qvr_ao_unregister_buffer(void*, int32_t) { return 0; }

}  // namespace qvr
