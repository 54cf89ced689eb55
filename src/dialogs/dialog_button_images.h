// The images of the dialogs' push buttons, three parts each (left, middle, right) drawn
// 80 x 25: at rest, and pushed under the pointer.
#pragma once

inline constexpr unsigned kDialogButtonImage[3] = {10302, 10304, 10303};
inline constexpr unsigned kDialogButtonHotImage[3] = {10305, 10307, 10306};
inline constexpr int kDialogButtonImageWidth = 80, kDialogButtonImageHeight = 25;
