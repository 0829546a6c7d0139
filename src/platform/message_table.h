// Message tables of per-locale message libraries.
//
// A message library is a shared object that exports
//     extern "C" const qvr_message_resource qvr_message_resources[];
// ended by an entry whose text is null. Each text is stored as a message table
// holds it, normally ending with a carriage return and a line feed.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
struct qvr_message_resource {
    uint32_t id;
    uint32_t language;
    const char* text;
};
}

namespace qvr::platform {

// Locale identifier of the calling thread in the numbering the message
// libraries are installed under (1033: English, United States).
uint32_t thread_locale_id();

// Absolute directory (without a trailing slash) of the module that contains
// `code`: the shared library, or the executable when the code is linked into
// it. False when it cannot be found or does not fit in `size` bytes.
bool module_directory(const void* code, char* buf, size_t size);

// Loads a message library from an absolute path; null when the path is not
// absolute or nothing was loaded. The handle is never released.
void* load_message_library(const char* path);

// Text of message `id` in `language` from a loaded message library. Returns
// the number of characters and points *text at a copy that the caller
// releases with free_message_text; 0 (and *text null) when the library holds
// no such message.
uint32_t format_message(void* library, uint32_t id, uint32_t language, char** text);
void free_message_text(char* text);

}  // namespace qvr::platform
