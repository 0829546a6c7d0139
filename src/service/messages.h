// Numbered messages of the built-in catalogue and their printing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace qvr {

// One entry of the built-in catalogue: entry n describes message n.
struct qvr_message_entry {
    const char* text;  // printf format; "" where no text is defined
    uint32_t number;   // n + 1
    uint32_t kind;     // 1, 2 or 4; not used by the printer
};

// Number of catalogue entries (messages 0 ... 1412).
constexpr int32_t qvr_message_count = 1413;

// The built-in catalogue.
extern const std::array<qvr_message_entry, qvr_message_count> qvr_message_table;

// Prints message `number` of the catalogue, formatted with the variadic
// arguments, on standard output, followed by a newline, with one output call.
// Message 0 is an empty line. `kind` and `count` do not change what is printed. A number outside the
// catalogue prints only the newline; the text is cut at 511 characters.
// The text comes from the per-locale message library when one is installed at
// <directory of this library>/<locale>/libqvr_msg.so and its text takes the
// same arguments as the built-in one. Returns the result of the final flush.
int qvr_print_message(int32_t kind, int32_t number, int32_t count, ...);

// Size of a message line as qvr_print_message prints it: at most 511
// characters of text, the newline and the terminator.
constexpr size_t qvr_message_line_size = 513;

// Formats message `number` with the variadic arguments into `line`
// (qvr_message_line_size bytes) exactly as qvr_print_message prints it, its
// newline included; returns the line's length. For a report made of several
// lines that must reach the output as one piece.
size_t qvr_format_message(char* line, int32_t number, ...);

// Writes `text` to standard output with one output call, so that it never
// mixes with what other threads print at the same time, then flushes all
// streams. Returns the result of the flush.
int qvr_print_text(const char* text);

// Prints `format` formatted with the variadic arguments (no newline added)
// when count >= 1; nothing when count <= 0. `kind` has no effect. The text is
// cut at 511 characters; a cut text whose format ends in a newline still
// ends in one.
void qvr_print_formatted(int32_t kind, const char* format, int32_t count, ...)
    __attribute__((format(printf, 2, 4)));

// True when `candidate` takes the same arguments as `reference`: the same
// sequence of conversions (by argument type, '*' widths and precisions
// included), no "%n" and no positional arguments. A translated text is used
// in place of a built-in one only when this holds.
bool qvr_formats_compatible(const char* candidate, const char* reference);

}  // namespace qvr
