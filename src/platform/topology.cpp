// The processor layout, read from the kernel's topology files: a core is one
// (package, core id) pair whatever number of hardware threads it runs; a NUMA
// node is one node<k> directory. Where the files cannot be read, every
// online processor counts as a core and the machine as one node.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "platform/platform.h"

namespace qvr::platform {
namespace {

bool read_number(const char* path, long* value) {
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    const bool ok = std::fscanf(f, "%ld", value) == 1;
    std::fclose(f);
    return ok;
}

bool is_numbered(const char* name, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (std::strncmp(name, prefix, n) != 0 || name[n] == '\0') return false;
    for (const char* p = name + n; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

}  // namespace

processor_layout processor_topology() {
    std::set<std::pair<long, long>> cores;
    if (DIR* d = opendir("/sys/devices/system/cpu")) {
        while (dirent* e = readdir(d)) {
            if (!is_numbered(e->d_name, "cpu")) continue;
            char path[256];
            long package = 0, core = 0;
            std::snprintf(path, sizeof path, "/sys/devices/system/cpu/%s/topology/physical_package_id", e->d_name);
            if (!read_number(path, &package)) continue;
            std::snprintf(path, sizeof path, "/sys/devices/system/cpu/%s/topology/core_id", e->d_name);
            if (!read_number(path, &core)) continue;
            cores.emplace(package, core);
        }
        closedir(d);
    }
    int32_t nodes = 0;
    if (DIR* d = opendir("/sys/devices/system/node")) {
        while (dirent* e = readdir(d))
            if (is_numbered(e->d_name, "node")) ++nodes;
        closedir(d);
    }
    processor_layout layout{static_cast<int32_t>(cores.size()), nodes};
    if (layout.cores < 1) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        layout.cores = online > 0 ? static_cast<int32_t>(online) : 1;
    }
    if (layout.nodes < 1) layout.nodes = 1;
    return layout;
}

}  // namespace qvr::platform
