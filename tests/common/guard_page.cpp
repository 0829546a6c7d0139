#include "common/guard_page.h"
#include <sys/mman.h>
#include <unistd.h>
#include <cstdlib>
#include <cstdint>

namespace qvr_test {

guarded_buffer::guarded_buffer(std::size_t bytes, side s) : bytes_(bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t body = (bytes + page - 1) / page * page;
    map_bytes_ = body + 2 * page;
    map_ = mmap(nullptr, map_bytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map_ == MAP_FAILED) std::abort();
    char* base = static_cast<char*>(map_) + page;
    if (body && mprotect(base, body, PROT_READ | PROT_WRITE) != 0) std::abort();
    data_ = (s == guard_after) ? base + body - bytes : base;
}

guarded_buffer::~guarded_buffer() { munmap(map_, map_bytes_); }

}  // namespace qvr_test
