// Every built-in image: id, size, channels and how it is drawn, sorted by id.
#pragma once

#include <vector>

#include "art.h"

namespace artgen {

const std::vector<ImageEntry>& BuiltinImageTable();

// The 26 x 26 RGB icon of the full-screen window (not an entry of the table).
ImageEntry FullscreenIconEntry();

}  // namespace artgen
