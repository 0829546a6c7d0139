// Parameter-error handler, fatal exit and small shared helpers.
#include "service/errors.h"

#include <atomic>
#include <cstring>
#include "platform/platform.h"
#include "service/messages.h"

namespace qvr {

namespace {
// Filled at most once; every installer installs the same default handler.
std::atomic<qvr_xerbla_fn> g_xerbla_slot{nullptr};
}  // namespace

[[noreturn]] void qvr_fatal_exit(uint32_t code) { platform::terminate_process(code); }

void qvr_set_xerbla_once(qvr_xerbla_fn handler) {
    qvr_xerbla_fn expected = nullptr;
    g_xerbla_slot.compare_exchange_strong(expected, handler, std::memory_order_acq_rel, std::memory_order_acquire);
}

void qvr_xerbla(const char* name, const int32_t* code, qvr_len length) {
    if (!name || !code) return;
    if (qvr_xerbla_fn h = g_xerbla_slot.load(std::memory_order_acquire)) {
        h(name, code, length);
        return;
    }
    qvr_xerbla_print(name, code, length);
}

void qvr_xerbla_default(const char* name, const int32_t* code, qvr_len length) {
    qvr_xerbla_print(name, code, length);
}

void qvr_xerbla_print(const char* name, const int32_t* code, qvr_len length) {
    if (!name || !code) return;
    // The name as the report shows it: at most 20 characters, and not past its
    // terminator. A negative length shows no name at all.
    const qvr_len n = length < 0 ? 0 : (length > 20 ? 20 : length);
    char shown[22] = {};
    for (qvr_len i = 0; i < n && name[i] != '\0'; ++i) shown[i] = name[i];
    shown[n] = '\0';

    // The report is an empty line (message 0) and the message for the code,
    // written with one output call so that reports of threads failing at the
    // same time never share a line.
    char report[1 + qvr_message_line_size];
    report[0] = '\n';
    char* line = report + 1;
    const int32_t c = *code;
    switch (c) {
    case qvr_code_no_workspace: qvr_format_message(line, 8, shown); break;
    case qvr_code_incompatible_options: qvr_format_message(line, 9, shown); break;
    case qvr_code_coprocessor: qvr_format_message(line, 1212, shown); break;
    case qvr_code_no_work_memory: qvr_format_message(line, 1089, shown); break;
    default:
        if (c < 1) {
            // -c of the most negative code does not exist; it is shown as is.
            const int32_t condition = c == INT32_MIN ? c : -c;
            qvr_format_message(line, 7, condition, shown);
        } else {
            qvr_format_message(line, 6, c, shown);
        }
    }
    qvr_print_text(report);
}

int32_t qvr_check_alloc(const void* pointer, const char* name) {
    if (pointer) return 0;
    if (!name) return 1;
    const int32_t code = qvr_code_no_work_memory;
    const qvr_len length = static_cast<qvr_len>(strnlen(name, 4096));
    if (qvr_xerbla_fn h = g_xerbla_slot.load(std::memory_order_acquire))
        h(name, &code, length);
    else
        qvr_xerbla_print(name, &code, length);
    return 1;
}

int32_t qvr_is_null(const void* pointer) { return pointer == nullptr ? 1 : 0; }

int32_t lsame(const char* a, const char* b) {
    if (!a || !b) return 0;
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x == y) return 1;
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    return x == y ? 1 : 0;
}

int32_t qvr_return_one() { return 1; }

}  // namespace qvr
