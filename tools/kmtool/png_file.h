// A PNG file writer for kmtool's image command (8-bit RGB or RGBA rows, zlib from the
// C library's neighbour), so the probe needs no image library.
#pragma once

#include <string>

// Writes width x height pixels of `channels` (3 or 4) bytes, rows `rowstride` bytes apart.
bool WritePngFile(const std::string& path, const unsigned char* pixels, int width, int height, int channels,
                  size_t rowstride);
