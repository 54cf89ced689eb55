// A private UTF-8 character-type locale for the _l functions and uselocale, so the
// emulation classifies, cases and converts characters the same way whatever locale
// the host process set (the process-wide locale is never changed).
#pragma once

#include <locale.h>

// "C.UTF-8" (plain "C" where that is missing); made once, kept for the process lifetime.
locale_t Utf8CtypeLocale();

// Switches the calling thread to the UTF-8 locale for one scope.
class ScopedUtf8Locale {
public:
    ScopedUtf8Locale() : m_previous(uselocale(Utf8CtypeLocale())) {}
    ~ScopedUtf8Locale() { uselocale(m_previous); }
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    locale_t m_previous;
};
