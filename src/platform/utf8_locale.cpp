#include "platform/utf8_locale.h"

locale_t Utf8Locale()
{
    // Built once and never freed: threads may still hold it while the process ends.
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return made;
    }();
    return locale;
}

ScopedUtf8Locale::ScopedUtf8Locale() : m_previous(static_cast<locale_t>(0))
{
    if (locale_t utf8 = Utf8Locale())
        m_previous = uselocale(utf8);
}

ScopedUtf8Locale::~ScopedUtf8Locale()
{
    if (m_previous)
        uselocale(m_previous);
}
