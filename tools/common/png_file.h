// A PNG file writer for the tools (kmtool's image command, the stand-in's remote screen):
// 8-bit RGB or RGBA rows compressed with zlib, so the tools need no image library.
#pragma once

#include <string>

// Writes width x height pixels of `channels` (3 or 4) bytes, rows `rowstride` bytes apart.
bool WritePngFile(const std::string& path, const unsigned char* pixels, int width, int height, int channels,
                  size_t rowstride);
