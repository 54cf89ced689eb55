// Toolkit::Keyboard, the key table from X keysyms to Windows virtual-key codes. Every
// key event of a toolkit window passes through it before a listener sees it; a result
// of 0 means the key has no Windows counterpart and is dropped. The modifier state is
// ignored ("a" and "A" both give the A key): the session sends modifiers as keys.
#pragma once

#include <bitset>

namespace Toolkit {

class KeyboardPrivate;

class Keyboard {
public:
    // The single table, built on first use and destroyed at process exit.
    static Keyboard* instance();
    // The virtual-key code of a keysym, 0 for none (logged when logging is on).
    static unsigned int convert(unsigned int keysym);
    // The keys held down on the keyboard now, by their X key codes (as key events carry
    // them, whatever symbol the modifiers give the key); none without a display. GUI
    // thread.
    static std::bitset<256> keyCodesDown();

    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    KeyboardPrivate* get() { return m_pImpl; }

private:
    KeyboardPrivate* m_pImpl;
};

}  // namespace Toolkit
