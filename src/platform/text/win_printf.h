// The printf family of the Windows C run time on top of the C library. Formats follow
// the Windows conventions (see win_format.h). Every function formats with the private
// UTF-8 locale of the calling thread, so narrow and wide text convert as UTF-8 and the
// decimal point is '.'. Functions that write to a buffer never write past its size.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Result of the C library call (-1 on failure). The wide forms write UTF-8 bytes and
// count wide characters; they never make the stream wide-oriented.
int win_printf(const char* format, ...);
int win_vprintf(const char* format, va_list args);
int win_wprintf(const wchar_t* format, ...);
int win_fprintf(FILE* file, const char* format, ...);
int win_fwprintf(FILE* file, const wchar_t* format, ...);

// Bounded forms behind win_sprintf and win_swprintf: format into size characters
// (terminator included). Return the length, or -1 when the output was cut (the buffer
// then holds the cut, terminated text) or could not be formatted.
int win_vsprintf(char* buffer, size_t size, const char* format, va_list args);
int win_vswprintf(wchar_t* buffer, size_t size, const wchar_t* format, va_list args);

// sprintf and swprintf with the destination's size in characters, and on an array,
// whose size bounds the output. Results as win_vsprintf and win_vswprintf.
int win_sprintf(char* buffer, size_t size, const char* format, ...);
int win_swprintf(wchar_t* buffer, size_t size, const wchar_t* format, ...);

template <size_t N>
int win_sprintf(char (&buffer)[N], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = win_vsprintf(buffer, N, format, args);
    va_end(args);
    return result;
}

template <size_t N>
int win_swprintf(wchar_t (&buffer)[N], const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = win_vswprintf(buffer, N, format, args);
    va_end(args);
    return result;
}

// The length the output needs, terminator not counted; -1 when it cannot be formatted
// (the wide forms also when it needs more than 1 Mi characters).
int win_scprintf(const char* format, ...);
int win__vscprintf(const char* format, va_list args);
int win_scwprintf(const wchar_t* format, ...);
int win__vscwprintf(const wchar_t* format, va_list args);

// The buffer holds count + 1 characters. Result: the length, or -1 when it is above
// count (the buffer then holds count characters and a terminator).
int win__snprintf(char* buffer, size_t count, const char* format, ...);
int win__vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int win__snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...);
int win__vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args);

// Count as with the Windows run time: at most count characters are written, or as many
// as fit when count is kWinTruncate. Result: the length, or -1 when the output was cut
// (also when it needs size characters or more). The output is always terminated.
inline constexpr size_t kWinTruncate = static_cast<size_t>(-1);
int win__snprintf_s(char* buffer, size_t size, size_t count, const char* format, ...);
int win__snwprintf_s(wchar_t* buffer, size_t size, size_t count, const wchar_t* format, ...);
