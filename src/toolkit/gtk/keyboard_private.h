// Toolkit::KeyboardPrivate, the table behind Toolkit::Keyboard: a constant sorted array
// of the keysyms that have a virtual-key code. Every other keysym gives 0, which is all
// a caller can observe, so keysyms without a code are not listed.
#pragma once

#include <cstddef>

namespace Toolkit {

struct KeyMapping {
    unsigned int keysym;
    unsigned int virtualKey;
};

class KeyboardPrivate {
public:
    // The virtual-key code of keysym, 0 for none; logs the pair when logging is on.
    unsigned int convert(unsigned int keysym);

    // The table, sorted by keysym (for tests and kmtool).
    static const KeyMapping* begin();
    static const KeyMapping* end();
    static size_t size() { return static_cast<size_t>(end() - begin()); }
    // The lookup alone, without logging.
    static unsigned int lookup(unsigned int keysym);
};

}  // namespace Toolkit
