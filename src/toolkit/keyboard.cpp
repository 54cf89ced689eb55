/*
 * Keeps the single key table as a function-local static, built on the first instance() call;
 * convert forwards each keysym to KeyboardPrivate.
 */
#include "toolkit/keyboard.h"

#include "toolkit/gtk/keyboard_private.h"

namespace Toolkit {

Keyboard* Keyboard::instance()
{
    static Keyboard keyboard;
    return &keyboard;
}

unsigned int Keyboard::convert(unsigned int keysym)
{
    return instance()->m_pImpl->convert(keysym);
}

Keyboard::Keyboard() : m_pImpl(new KeyboardPrivate)
{
}

Keyboard::~Keyboard()
{
    delete m_pImpl;
    m_pImpl = nullptr;
}

}  // namespace Toolkit
