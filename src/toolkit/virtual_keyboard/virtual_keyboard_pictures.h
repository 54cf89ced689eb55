// The on-screen keyboard's pictures of the "us" layout as XPM data (800 x 200, 33
// colours, one "None"): mode 0 normal, 1 shift, 2 AltGr; null for another mode.
// Generated at build time from the key table (virtual_keyboard_us.h).
#pragma once

namespace Toolkit {

const char* const* virtualKeyboardPicture(int mode);

}  // namespace Toolkit
