// Environment reads with fixed-size buffers.
#include <cstdlib>
#include <cstring>
#include "platform/platform.h"

namespace qvr::platform {

uint32_t get_environment_variable(const char* name, char* buf, uint32_t size) {
    const char* v = name ? std::getenv(name) : nullptr;
    size_t len = v ? std::strlen(v) : 0;
    if (len == 0) {
        if (size >= 1 && buf) buf[0] = '\0';
        return 0;
    }
    // A value that cannot be described in 32 bits is treated as the largest
    // size that can be reported; it never fits.
    if (len >= 0xFFFFFFFFu) return 0xFFFFFFFFu;
    if (!buf || len + 1 > size) return static_cast<uint32_t>(len + 1);
    std::memcpy(buf, v, len + 1);
    return static_cast<uint32_t>(len);
}

}  // namespace qvr::platform
