// A private UTF-8 character-type locale for the calling thread. The library lives in
// the browser's process, so it never changes the process-wide locale; conversions that
// need UTF-8 (wide printf with narrow arguments and the reverse) switch the calling
// thread only, for the duration of one call.
#pragma once

#include <locale.h>

// The shared "C.UTF-8" locale object, made on first use and kept for the process;
// (locale_t)0 when the C library has no such locale.
locale_t Utf8Locale();

// Makes the UTF-8 locale the calling thread's locale until the end of the scope.
class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    locale_t m_previous;
};
