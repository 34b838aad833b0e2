#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace micropinch {

// printf and strtod as they are in the "C" locale, whatever locale the process runs in.
// The C library's own formatting and reading follow the process's LC_NUMERIC, which a
// program that embeds the libraries (the Python module under locale.setlocale, say) may
// have set to a locale with a decimal comma; every text the program makes, and every
// number it reads, keeps the point.
//
// The conversions: d i u o x X c s p, %% and the floating e E f F g G, each with the flags
// - + blank 0, a width and a precision (digits or *), and the length modifiers hh h l ll j
// z t. A floating conversion is std::to_chars, which is specified as printf in the
// "C" locale; its precision is held to at most 700 (every digit of a double's fixed-point
// form), and the flag # and the conversions a A and L are not offered. The others go to
// the C library one at a time: they do not depend on the locale.

// As snprintf: writes at most size - 1 characters and a NUL (when size > 0) and returns
// the length of the whole text.
int FormatClassic(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int FormatClassicV(char* buffer, size_t size, const char* format, va_list args);

// The whole text as a string.
std::string ClassicText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads the longest decimal number at the start of [first, last) as std::from_chars does
// (no blanks, no leading '+'; also "inf" and "nan"), into the nearest double, and returns
// the end of what it read: first, and *value unchanged, when no number starts there. Like
// strtod, a magnitude beyond the largest double reads as an infinity and one that rounds
// below the smallest subnormal as zero, each with the number's sign.
const char* ReadClassicDouble(const char* first, const char* last, double* value);

}  // namespace micropinch
