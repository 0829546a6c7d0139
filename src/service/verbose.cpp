// Verbose call log and the version record.
#include "service/verbose.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include "service/crt_bridge.h"
#include "service/errors.h"
#include "service/memory.h"
#include "service/messages.h"
#include "service/spinlock.h"
#include "service/timer.h"

namespace qvr {
namespace {

constexpr const char* k_generic_processor = "Vorpa(R) Architecture processors";

// Processor sentence by the version record's processor (8: the many-core part
// with 4FMAPS and 4VNNIW); null where the generic sentence applies.
constexpr const char* k_processor_sentence[9] = {
    "Vorpa(R) Streaming SIMD Extensions 2 (Vorpa(R) SSE2) enabled processors",
    nullptr,
    "Vorpa(R) Supplemental Streaming SIMD Extensions 3 (Vorpa(R) SSSE3) enabled processors",
    "Vorpa(R) Streaming SIMD Extensions 4.2 (Vorpa(R) SSE4.2) enabled processors",
    "Vorpa(R) Advanced Vector Extensions (Vorpa(R) AVX) enabled processors",
    "Vorpa(R) Advanced Vector Extensions 2 (Vorpa(R) AVX2) enabled processors",
    "Vorpa(R) Advanced Vector Extensions 512 (Vorpa(R) AVX-512) for Vorpa(R) Zelvoran Architecture (Vorpa(R) HMZ "
    "Architecture) enabled processors",
    "Vorpa(R) Advanced Vector Extensions 512 (Vorpa(R) AVX-512) enabled processors",
    "Vorpa(R) Advanced Vector Extensions 512 (Vorpa(R) AVX-512) for Vorpa(R) Zelvoran Architecture (Vorpa(R) HMZ "
    "Architecture) with support of AVX512_4FMAPS and AVX512_4VNNIW instruction groups",
};

// Reproducibility-branch names by branch value; null where the value is shown
// in hexadecimal.
constexpr const char* k_branch_name[14] = {
    nullptr, "OFF", "AUTO", "COMPATIBLE", "SSE2", nullptr, "SSSE3", "SSE4_1", "SSE4_2",
    "AVX", "AVX2", "AVX512_HMZ", "AVX512", "AVX512_HMZ_E1",
};

std::atomic<int32_t> g_header_printed{0};
qvr_spinlock g_header_lock{0};

}  // namespace

void qvr_version_info(qvr_version_record* record, int32_t processor) {
    if (!record) return;
    const char* sentence = k_generic_processor;
    if (processor >= 0 && processor <= 8 && k_processor_sentence[processor]) sentence = k_processor_sentence[processor];
    record->major = 2018;
    record->minor = 0;
    record->update = 1;
    record->product_status = "Product";
    record->build = "20171007";
    record->processor = sentence;
    record->platform = "Vorpa(R) 64 architecture";
}

char* qvr_append_format(char* buffer, size_t* remaining, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int32_t r = qvr_vsnprintf_count(buffer, *remaining + 1, *remaining, format, ap);
    va_end(ap);
    size_t n = r < 0 || static_cast<size_t>(r) > *remaining ? *remaining : static_cast<size_t>(r);
    *remaining -= n;
    return buffer + n;
}

void qvr_verbose_suffix(char* buffer, size_t size, double seconds, int32_t cbwr_branch, int32_t fast_mm_on) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    size_t left = size - 1;
    char* p = buffer;
    if (seconds <= 0.0) {
        p = qvr_append_format(p, &left, "%.2fs", 0.0);
    } else if (seconds > 1.0) {
        p = qvr_append_format(p, &left, "%.2fs", seconds);
    } else {
        const double ms = seconds * 1000.0;
        if (ms > 1.0) {
            p = qvr_append_format(p, &left, "%.2fms", ms);
        } else {
            const double us = ms * 1000.0;
            if (us > 1.0)
                p = qvr_append_format(p, &left, "%.2fus", us);
            else
                p = qvr_append_format(p, &left, "%.0fns", us * 1000.0);
        }
    }
    char hex[31];
    const char* branch = cbwr_branch >= 0 && cbwr_branch < 14 ? k_branch_name[cbwr_branch] : nullptr;
    if (!branch) {
        qvr_snprintf(hex, sizeof hex, "?%x", static_cast<unsigned>(cbwr_branch));
        branch = hex;
    }
    p = qvr_append_format(p, &left, " CNR:%s", branch);
    p = qvr_append_format(p, &left, " Dyn:%d", qvr_return_one());
    p = qvr_append_format(p, &left, " FastMM:%d", fast_mm_on);
    p = qvr_append_format(p, &left, " TID:%-2d", 0);
    qvr_append_format(p, &left, " NThr:%d", qvr_return_one());
}

void qvr_verbose_header(char* buffer, size_t size, int32_t iface, double ghz, int32_t processor) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    qvr_version_record v;
    qvr_version_info(&v, processor);
    size_t left = size - 1;
    char* p = buffer;
    p = qvr_append_format(p, &left, "QVR_VERBOSE Vorpa(R) QVR %d.%d", v.major, v.minor);
    if (v.update > 0) p = qvr_append_format(p, &left, " Update %d", v.update);
    p = qvr_append_format(p, &left, " %s build %s for %s %s", v.product_status, v.build, v.platform, v.processor);
    p = qvr_append_format(p, &left, ", %s", "Win");
    p = qvr_append_format(p, &left, " %.2fGHz", ghz);
    char word[31];
    const char* iface_word = nullptr;
    switch (iface) {
    case 0: break;
    case 1: iface_word = "lp64"; break;
    case 2: iface_word = "ilp64"; break;
    case -1: iface_word = "cdecl"; break;
    case -2: iface_word = "stdcall"; break;
    default:
        qvr_snprintf(word, sizeof word, "iface%x", static_cast<unsigned>(iface));
        iface_word = word;
    }
    if (iface_word) p = qvr_append_format(p, &left, " %s", iface_word);
    qvr_append_format(p, &left, " %s", "sequential");
    buffer[size - 1] = '\0';
}

void qvr_verbose_report(int32_t iface, const char* text, double seconds, int32_t cbwr_branch, int32_t processor) {
    char suffix[400];
    qvr_verbose_suffix(suffix, sizeof suffix, seconds, cbwr_branch, qvr_fast_mm_disabled() == 0 ? 1 : 0);
    if (g_header_printed.load(std::memory_order_acquire) == 0) {
        char header[400];
        qvr_verbose_header(header, sizeof header, iface, qvr_cpu_ghz(), processor);
        qvr_spin_lock(&g_header_lock);
        if (g_header_printed.load(std::memory_order_relaxed) == 0) {
            qvr_print_formatted(0, "%s\n", 1, header);
            g_header_printed.store(1, std::memory_order_release);
        }
        qvr_spin_unlock(&g_header_lock);
    }
    qvr_print_formatted(0, "QVR_VERBOSE %s %s\n", 2, text ? text : "", suffix);
}

}  // namespace qvr
