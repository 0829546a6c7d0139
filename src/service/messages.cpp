// Message catalogue and message printing.
#include "service/messages.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include "platform/message_table.h"
#include "service/crt_bridge.h"
#include "service/crt_bridge_internal.h"

namespace qvr {
namespace {

struct known_message {
    int32_t number;
    const char* text;
};

constexpr known_message k_known[] = {
#define QVR_MESSAGE(number, text) {number, text},
#include "service/messages.def"
#undef QVR_MESSAGE
};

constexpr std::array<qvr_message_entry, qvr_message_count> build_table() {
    std::array<qvr_message_entry, qvr_message_count> t{};
    for (int32_t i = 0; i < qvr_message_count; ++i) t[i] = {"", static_cast<uint32_t>(i + 1), 4u};
    for (const known_message& k : k_known) t[k.number].text = k.text;
    return t;
}

}  // namespace

constexpr std::array<qvr_message_entry, qvr_message_count> qvr_message_table = build_table();

// ---------------------------------------------------------------------------
// Conversion signatures
// ---------------------------------------------------------------------------

namespace {

constexpr int k_max_conversions = 32;

// Reads the conversions of a printf format into codes that name the argument
// each one takes. False for a format that must not be used with arguments
// meant for another text: %n, positional arguments, unknown conversions, a
// trailing '%', or too many conversions.
bool conversion_signature(const char* f, char codes[k_max_conversions][3], int* count) {
    int n = 0;
    auto push = [&](char a, char b) {
        if (n == k_max_conversions) return false;
        codes[n][0] = a;
        codes[n][1] = b;
        codes[n][2] = '\0';
        ++n;
        return true;
    };
    for (const char* p = f; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0'", *p)) ++p;
        if (*p == '*') {
            if (!push('I', ' ')) return false;
            ++p;
        } else {
            const char* digits = p;
            while (*p >= '0' && *p <= '9') ++p;
            if (*p == '$' && p != digits) return false;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                if (!push('I', ' ')) return false;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') ++p;
            }
        }
        // Length modifier: one code letter per argument size.
        char len = ' ';
        if (p[0] == 'h' && p[1] == 'h') { len = 'H'; p += 2; }
        else if (p[0] == 'l' && p[1] == 'l') { len = 'q'; p += 2; }
        else if (*p && std::strchr("hlLjztq", *p)) { len = *p == 'q' ? 'q' : *p; ++p; }
        char cls;
        switch (*p) {
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': cls = 'i'; break;
        case 'c': cls = 'c'; break;
        case 's': cls = 's'; break;
        case 'p': cls = 'p'; break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': cls = 'f'; break;
        default: return false;  // %n, a trailing '%', or an unknown conversion
        }
        if (!push(cls, len)) return false;
    }
    *count = n;
    return true;
}

}  // namespace

bool qvr_formats_compatible(const char* candidate, const char* reference) {
    if (!candidate || !reference) return false;
    char a[k_max_conversions][3], b[k_max_conversions][3];
    int na = 0, nb = 0;
    if (!conversion_signature(candidate, a, &na) || !conversion_signature(reference, b, &nb)) return false;
    if (na != nb) return false;
    for (int i = 0; i < na; ++i)
        if (std::strcmp(a[i], b[i]) != 0) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Per-locale message library
// ---------------------------------------------------------------------------

namespace {

// 1 until the first attempt to load the locale library, then 0.
std::atomic<int32_t> g_try_locale{1};
// 1 while the built-in texts are used; 0 once the locale library is loaded.
std::atomic<int32_t> g_builtin{1};
std::atomic<void*> g_locale_library{nullptr};

constexpr const char* k_locale_library_name = "libqvr_msg.so";
constexpr uint32_t k_message_language = 1033;

void try_locale_library() {
    // One thread makes the attempt; the others keep the built-in texts.
    if (g_try_locale.load(std::memory_order_acquire) == 0 || g_try_locale.exchange(0) == 0) return;
    // Looked for only below the library's own directory, never relative to
    // the current directory: <dir>/<locale>/libqvr_msg.so.
    char dir[4096];
    if (!platform::module_directory(reinterpret_cast<const void*>(&qvr_print_message), dir, sizeof dir)) return;
    char path[4096 + 64];
    if (qvr_snprintf(path, sizeof path, "%s/%lu/%s", dir, static_cast<unsigned long>(platform::thread_locale_id()),
                     k_locale_library_name) < 0)
        return;
    void* lib = platform::load_message_library(path);
    if (!lib) return;
    g_locale_library.store(lib, std::memory_order_release);
    g_builtin.store(0, std::memory_order_release);
}

// Replaces `*text` by the locale library's text of message `number` when the
// library has one with the usual line ending and the same arguments.
void locale_text(int32_t number, const char** text, char (&local)[512]) {
    if (g_builtin.load(std::memory_order_acquire) != 0) return;
    void* lib = g_locale_library.load(std::memory_order_acquire);
    char* found = nullptr;
    const uint32_t n = platform::format_message(lib, static_cast<uint32_t>(number) | 0x80000000u, k_message_language,
                                                &found);
    if (found && n > 1 && found[n - 2] == '\r' && found[n - 1] == '\n') {
        const uint32_t keep = n - 2 < 511 ? n - 2 : 511;
        std::memcpy(local, found, keep);
        local[keep] = '\0';
        // The caller's arguments are those of the built-in text; a translation
        // that would read others is not used.
        if (qvr_formats_compatible(local, *text)) *text = local;
    }
    platform::free_message_text(found);
}

// The text of message `number` formatted with `args` (cut at 511
// characters), then its newline.
size_t format_line(char* line, int32_t number, va_list args) {
    line[0] = '\0';
    if (number != 0) {
        try_locale_library();
        const bool known = number > 0 && number < qvr_message_count;
        const char* text = known ? qvr_message_table[number].text : "";
        char local[512];
        if (known) locale_text(number, &text, local);
        qvr_vsnprintf(line, qvr_message_line_size - 1, text, args);
    }
    const size_t n = std::strlen(line);
    line[n] = '\n';
    line[n + 1] = '\0';
    return n + 1;
}

}  // namespace

int qvr_print_text(const char* text) {
    int32_t flush = 0;
    qvr_printf_flush(&flush, "%s", text);
    return flush;
}

size_t qvr_format_message(char* line, int32_t number, ...) {
    va_list ap;
    va_start(ap, number);
    const size_t n = format_line(line, number, ap);
    va_end(ap);
    return n;
}

int qvr_print_message(int32_t kind, int32_t number, int32_t count, ...) {
    char line[qvr_message_line_size];
    va_list ap;
    va_start(ap, count);
    format_line(line, number, ap);
    va_end(ap);
    return qvr_print_text(line);
}

void qvr_print_formatted(int32_t kind, const char* format, int32_t count, ...) {
    if (count <= 0 || !format) return;
    char out[512];
    out[0] = '\0';
    va_list ap;
    va_start(ap, count);
    const int32_t r = qvr_vsnprintf(out, sizeof out, format, ap);
    va_end(ap);
    // A line cut at the buffer's end keeps its line end, so that the next
    // line does not run on after it.
    const size_t fl = std::strlen(format);
    if (r < 0 && std::strlen(out) == sizeof out - 1 && fl > 0 && format[fl - 1] == '\n') out[sizeof out - 2] = '\n';
    qvr_print_text(out);
}

}  // namespace qvr
