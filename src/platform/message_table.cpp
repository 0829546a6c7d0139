// Message tables of per-locale message libraries (see message_table.h).
#include "platform/message_table.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace qvr::platform {

uint32_t thread_locale_id() { return 1033; }

namespace {

struct main_image_query {
    uintptr_t address;
    bool first_seen;
    bool in_main;
};

// The first object the loader reports is the executable itself.
int in_main_image(struct dl_phdr_info* info, size_t, void* data) {
    auto* q = static_cast<main_image_query*>(data);
    if (q->first_seen) return 1;
    q->first_seen = true;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
        if (q->address >= lo && q->address - lo < ph.p_memsz) q->in_main = true;
    }
    return 1;
}

}  // namespace

bool module_directory(const void* code, char* buf, size_t size) {
    if (!buf || size == 0) return false;
    char path[PATH_MAX];
    main_image_query q{reinterpret_cast<uintptr_t>(code), false, false};
    dl_iterate_phdr(&in_main_image, &q);
    if (q.in_main) {
        // The executable's own name as started (argv[0]) is whatever its
        // caller chose; its real location is the kernel's link.
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0) return false;
        path[n] = '\0';
    } else {
        Dl_info info{};
        if (dladdr(code, &info) == 0 || !info.dli_fname || info.dli_fname[0] != '/') return false;
        const size_t n = std::strlen(info.dli_fname);
        if (n >= sizeof path) return false;
        std::memcpy(path, info.dli_fname, n + 1);
    }
    char* slash = std::strrchr(path, '/');
    if (!slash) return false;
    const size_t dir_len = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (dir_len + 1 > size) return false;
    std::memcpy(buf, path, dir_len);
    buf[dir_len] = '\0';
    return true;
}

void* load_message_library(const char* path) {
    if (!path || path[0] != '/') return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

uint32_t format_message(void* library, uint32_t id, uint32_t language, char** text) {
    if (!text) return 0;
    *text = nullptr;
    if (!library) return 0;
    const auto* table = static_cast<const qvr_message_resource*>(dlsym(library, "qvr_message_resources"));
    if (!table) return 0;
    // A table is a few thousand entries at most; a longer walk means a
    // table without its end marker.
    constexpr size_t max_entries = 65536;
    constexpr size_t max_text = 65536;
    for (size_t i = 0; i < max_entries && table[i].text; ++i) {
        if (table[i].id != id || table[i].language != language) continue;
        const size_t n = strnlen(table[i].text, max_text);
        // Allocated with room for at least 512 characters, as callers expect.
        char* copy = static_cast<char*>(std::malloc((n < 512 ? 512 : n) + 1));
        if (!copy) return 0;
        std::memcpy(copy, table[i].text, n);
        copy[n] = '\0';
        *text = copy;
        return static_cast<uint32_t>(n);
    }
    return 0;
}

void free_message_text(char* text) { std::free(text); }

}  // namespace qvr::platform
