// kmtool image: the built-in images.
//   kmtool image ID FILE.png   writes built-in image ID as a PNG file
//   kmtool image icon FILE.png writes the full-screen window's icon
//   kmtool image --list        one line an image: "ID WIDTHxHEIGHT RGB|RGBA LENGTH"
// The pixels are those the library's checked reader finds in the image's stream.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"
#include "png_file.h"
#include "toolkit/builtin_images.h"
#include "toolkit/pixdata.h"
#include "toolkit/resource_manager.h"

namespace {

int List()
{
    for (const auto& [id, blob] : Toolkit::ResourceManager::instance().entries()) {
        Toolkit::PixdataImage image;
        if (Toolkit::parsePixdata(blob.bytes(), image) != Toolkit::PixdataError::None) {
            std::printf("%d broken\n", id);
            continue;
        }
        std::printf("%d %dx%d %s %zu\n", id, image.width, image.height, image.channels == 4 ? "RGBA" : "RGB",
                    blob.size);
    }
    return 0;
}

int RunImage(std::span<char*> args)
{
    if (args.size() == 1 && std::strcmp(args[0], "--list") == 0)
        return List();
    if (args.size() != 2)
        return KmUsageError("usage: image ID|icon FILE.png | image --list");

    std::span<const unsigned char> stream;
    if (std::strcmp(args[0], "icon") == 0) {
        stream = Toolkit::fullscreenIconPixdata();
    } else {
        char* end = nullptr;
        errno = 0;
        const long id = std::strtol(args[0], &end, 10);
        if (errno != 0 || end == args[0] || *end != '\0' || id < 0 || id > 0x7FFFFFFF)
            return KmUsageError("ID must be a number");
        const Toolkit::ResourceBlob blob = Toolkit::ResourceManager::instance()[static_cast<int>(id)];
        if (!blob) {
            std::fprintf(stderr, "kmtool: no built-in image %ld\n", id);
            return 1;
        }
        stream = blob.bytes();
    }
    Toolkit::PixdataImage image;
    if (Toolkit::parsePixdata(stream, image) != Toolkit::PixdataError::None) {
        std::fprintf(stderr, "kmtool: the image cannot be decoded\n");
        return 1;
    }
    if (!WritePngFile(args[1], image.pixels, image.width, image.height, image.channels, image.rowstride)) {
        std::fprintf(stderr, "kmtool: cannot write %s\n", args[1]);
        return 1;
    }
    return 0;
}

const KmCommand kImage{"image", "image ID|icon FILE.png | image --list", RunImage};

}  // namespace
