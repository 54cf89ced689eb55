// The built-in images, drawn at build time by tools/artgen and embedded in the
// library as one read-only pack of GdkPixdata streams (generated source).
#pragma once

#include <cstddef>
#include <span>

namespace Toolkit {

struct BuiltinImage {
    int id;
    const unsigned char* pixdata;
    size_t size;
};

// Every built-in image, sorted by id.
std::span<const BuiltinImage> builtinImages();
// The full-screen window's 26 x 26 RGB icon, which is not a numbered image.
std::span<const unsigned char> fullscreenIconPixdata();

}  // namespace Toolkit
