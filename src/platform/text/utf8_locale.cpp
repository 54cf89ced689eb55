/*
 * Builds the locale on first call inside a function-local static, whose one-time initialization
 * the language guarantees across threads.
 */
#include "platform/text/utf8_locale.h"

#include "platform/errors/km_assert.h"

locale_t Utf8CtypeLocale()
{
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (!made)
            made = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
        KM_ASSERT(made != static_cast<locale_t>(0));
        return made;
    }();
    return locale;
}
