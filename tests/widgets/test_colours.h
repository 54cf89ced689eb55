// The 0xRRGGBB colours that the widget drawing tests look for in their pictures.
#pragma once

#include <cstdint>

namespace widgets_test::colours {

inline constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
// The default style's text, and the grey of a disabled text.
inline constexpr uint32_t kStyleText = 0x505050, kGreyText = 0x969696;

}  // namespace widgets_test::colours
