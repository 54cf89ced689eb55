// The Windows virtual-key codes that the input tests press.
#pragma once

namespace session_test {

inline constexpr unsigned kShift = 0x10, kCtrl = 0x11, kAlt = 0x12, kA = 0x41, kK = 0x4B, kLShift = 0xA0, kRShift = 0xA1,
                          kLCtrl = 0xA2, kRCtrl = 0xA3, kLAlt = 0xA4, kRAlt = 0xA5;

}  // namespace session_test
