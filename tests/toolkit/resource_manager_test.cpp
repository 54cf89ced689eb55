// The built-in images: exactly the listed ids at their listed sizes, valid pixel-data
// headers, lookups of absent ids, and three- and nine-part frames whose edges tile.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "toolkit/builtin_images.h"
#include "toolkit/pixdata.h"
#include "toolkit/resource_manager.h"

namespace {

using Toolkit::PixdataError;
using Toolkit::PixdataImage;
using Toolkit::ResourceManager;

// Width x height of every image, RGBA unless marked RGB; runs of ids of one size joined.
const char kSizes[] =
    "101 206x76; 201 35x34; 202 36x29; 203 39x31; 205 1x28; 206 2x30; 207 14x14; 208 38x19; 209 9x13; "
    "210 14x14; 211 9x2; 212 8x5; 214 50x30; 215 8x5; 216 1x1; 218 7x4; 219-220 13x13; 222 41x35; "
    "223 35x31; 224 31x31; 225 27x36; 226 36x29; 227 24x18; 228 32x32; 229 31x36; 230 37x31; 231 29x35; "
    "232 4x22; 234 5x8; 235 22x22; 237 14x14; 238 77x3; 239 1x298; 240 150x129; 241 2x23; 242 27x3; "
    "243 394x380; 244 99x22; 245 60x22; 246-247 16x13; 248-255 72x64; 256 108x43; 257 6x11; 258 7x22; "
    "259 16x22; 260 9x22; 261 16x15; 262 200x8; 263-264 9x8; 265 2x24; 266 1x24; 267 2x24; 268-269 11x9; "
    "270 4x66; 271 8x66; 272 3x66; 273 5x86; 274 9x86; 275 4x86; 276 5x94; 277 18x94; 278 12x94; "
    "279 71x19; 281-282 9x8; 284-285 11x9; 286 16x15; 287 8x10; 288 2x2; 289 11x12; 290 13x9; 291 17x21; "
    "292 17x94; 293-294 17x17; 295 316x346; 296 1x8; 297 16x16; 298 17x7; 299 17x8; 10300-10301 17x10; "
    "10302-10303 4x19; 10304 1x19; 10305-10306 4x19; 10307 1x19; 10315 16x16; 10316 11x9; 10318 36x27; "
    "10319 2x65; 10320-10321 19x19; 10322-10325 23x19; 10326-10330 47x48; 10331 7x4; 10333 19x19; "
    "10334 29x31; 10335 12x7; 10336 10x12; 10337 12x7; 10340 394x220; 10341 18x18; 10342 24x18; "
    "10343 19x18; 10344 18x18; 10345 24x18; 10346-10347 18x18; 10348 24x18; 10349-10350 18x18; "
    "10351 20x18; 10352-10353 24x18; 10354-10356 18x18; 10357 24x18; 10358 6x10; 10359-10360 17x16; "
    "10361-10362 23x19; 10363 47x48; 10364 45x46; 10365 47x48; 10366 45x46; 10367 47x48; 10368 45x46; "
    "10369 47x48; 10370 45x46; 10371-10374 54x18; 10375 12x20; 10376 1x20; 10377 12x20; 10378 6x10; "
    "10379 170x46; 10380 170x144; 10381 170x31; 10382 207x46; 10383 207x144; 10384 205x31; 10385 19x46; "
    "10386 19x144; 10387 19x31; 10388-10389 8x20; 10390 54x18; 10391 1x20; 10392-10393 12x25; "
    "10394-10397 1x25; 10398-10399 46x25; 10400-10402 18x25; 10403 13x25; 10404 1x25; 10405 13x25; "
    "10406 7x8; 10407-10408 19x25; 10409 60x20; 10500-10501 60x20; 10502-10503 12x12; 10504-10505 1x30; "
    "10506-10508 46x30; 10509-10510 17x30; 10511 17x31; 10512 1x30; 10513 27x3; 10514 1x3; 10515 46x25; "
    "10516 188x25; 10517 47x25; 10518 46x53; 10519 188x53; 10520 47x53; 10521 46x13; 10522 188x13; "
    "10523 47x13; 10524 33x32; 10525 9x9; 10526 1x16; 10527-10529 41x16; 10530 281x360 RGB; "
    "10531-10532 160x30; 10533 46x25; 10534 47x25; 10535 46x25; 10536 188x25; 10537 46x25; 10538 46x42; "
    "10539 188x42; 10540 46x42; 10541 46x23; 10542 188x23; 10543-10545 46x23; 10546-10548 26x26; "
    "10549 21x16; 10550-10551 18x18";

// rgb is true only for entries marked RGB in kSizes; every other image is RGBA.
struct Size {
    int width, height;
    bool rgb;
};

// Expands kSizes into one entry per id: "219-220 13x13" gives ids 219 and 220 at 13x13. An entry
// with no range fails the first scan after one field, because the '-' is missing, and is read
// again as a single id.
std::map<int, Size> ListedSizes()
{
    std::map<int, Size> sizes;
    std::istringstream list(kSizes);
    std::string entry;
    while (std::getline(list, entry, ';')) {
        int first = 0, last = 0, width = 0, height = 0;
        // Starts empty so an entry without a marker never compares equal to "RGB"; %3s stores at
        // most three characters plus the terminator.
        char kind[4] = "";
        if (std::sscanf(entry.c_str(), " %d-%d %dx%d %3s", &first, &last, &width, &height, kind) < 4) {
            last = 0;
            std::sscanf(entry.c_str(), " %d %dx%d %3s", &first, &width, &height, kind);
            last = first;
        }
        // Each id in the range gets the same size; an id listed twice would keep its later entry.
        for (int id = first; id <= last; ++id)
            sizes[id] = {width, height, std::strcmp(kind, "RGB") == 0};
    }
    return sizes;
}

PixdataImage Decode(int id)
{
    PixdataImage image;
    // Reads through the shared instance, so an absent id looked up here would also add an entry to
    // that instance.
    const Toolkit::ResourceBlob blob = ResourceManager::instance()[id];
    EXPECT_EQ(Toolkit::parsePixdata(blob.bytes(), image), PixdataError::None) << id;
    return image;
}

TEST(ResourceManager, HoldsExactlyTheListedImagesAtTheirSizes)
{
    const auto listed = ListedSizes();
    // The list, the built-in table and a fresh manager must agree on 243 images, so an id missing
    // from any of them fails here.
    ASSERT_EQ(listed.size(), 243u);
    ASSERT_EQ(Toolkit::builtinImages().size(), 243u);

    ResourceManager table;
    ASSERT_EQ(table.size(), 243u);
    for (const auto& [id, blob] : table.entries()) {
        ASSERT_TRUE(listed.count(id)) << "unlisted image " << id;
        const Size want = listed.at(id);
        PixdataImage image;
        ASSERT_EQ(Toolkit::parsePixdata(blob.bytes(), image), PixdataError::None) << id;
        EXPECT_EQ(image.width, want.width) << id;
        EXPECT_EQ(image.height, want.height) << id;
        EXPECT_EQ(image.channels, want.rgb ? 3 : 4) << id;
        if (!want.rgb) {
            // RGBA rows must be unpadded; RGB is left unchecked because its rows may be padded, as
            // image 10530 is (281 * 3 = 843 bytes in a row of 844).
            EXPECT_EQ(image.rowstride, size_t(want.width) * 4) << id;
        }
        // The length field covers the whole blob: nothing before or after the stream.
        EXPECT_EQ(blob.size, 24 + image.rowstride * image.height) << id;
    }
}

TEST(ResourceManager, TheRgbImageAndTheAnimationFrame)
{
    const PixdataImage rgb = Decode(10530);
    EXPECT_EQ(rgb.channels, 3);
    EXPECT_EQ(rgb.width, 281);
    EXPECT_EQ(rgb.height, 360);
    EXPECT_EQ(rgb.rowstride, 844u);
    const PixdataImage frame = Decode(248);
    EXPECT_EQ(frame.channels, 4);
    EXPECT_EQ(frame.width, 72);
    EXPECT_EQ(frame.height, 64);
    EXPECT_EQ(frame.rowstride, 288u);

    PixdataImage icon;
    ASSERT_EQ(Toolkit::parsePixdata(Toolkit::fullscreenIconPixdata(), icon), PixdataError::None);
    EXPECT_EQ(icon.width, 26);
    EXPECT_EQ(icon.height, 26);
    EXPECT_EQ(icon.channels, 3);
}

TEST(ResourceManager, AnAbsentIdYieldsNullAndIsRecordedOnce)
{
    ResourceManager table;
    // An absent id gives a null blob and adds one entry, taking the size from 243 to 244; asking
    // again and asking for a present id such as 205 both leave it at 244.
    EXPECT_FALSE(table[204]);
    EXPECT_EQ(table.size(), 244u);
    EXPECT_FALSE(table[204]);
    EXPECT_EQ(table.size(), 244u);
    EXPECT_TRUE(table[205]);
    EXPECT_EQ(table.size(), 244u);
    // instance() hands back one shared object on every call.
    EXPECT_EQ(&ResourceManager::instance(), &ResourceManager::instance());
}

// Column x of an image (all rows), or row y (all columns).
std::string Column(const PixdataImage& image, int x)
{
    // The channel bytes of pixel x from each row, top to bottom, at offset y * rowstride + x *
    // channels.
    std::string column;
    for (int y = 0; y < image.height; ++y)
        column.append(reinterpret_cast<const char*>(image.pixels + y * image.rowstride + x * image.channels),
                      image.channels);
    return column;
}

std::string Row(const PixdataImage& image, int y)
{
    // Only width * channels bytes, so padding at the end of a row never takes part in the
    // comparison.
    return std::string(reinterpret_cast<const char*>(image.pixels + y * image.rowstride),
                       size_t(image.width) * image.channels);
}

// If every column of the middle is the same and matches the left part's last column and the right
// part's first column, the middle can be stretched to any width without a visible seam.
TEST(ResourceManager, FramePartsTileAtTheirEdges)
{
    // Left, middle, right: the middle's columns are all alike and continue both ends.
    const int rows[][3] = {{258, 259, 260},       {270, 271, 272},       {273, 274, 275},
                           {276, 277, 278},       {10302, 10304, 10303}, {10305, 10307, 10306},
                           {10375, 10376, 10377}, {10392, 10394, 10393}, {10403, 10404, 10405},
                           {10379, 10382, 10385}, {10380, 10383, 10386}, {10515, 10516, 10517},
                           {10518, 10519, 10520}, {10521, 10522, 10523}};
    for (const auto& ids : rows) {
        const PixdataImage left = Decode(ids[0]), middle = Decode(ids[1]), right = Decode(ids[2]);
        const std::string inner = Column(middle, 0);
        for (int x = 1; x < middle.width; ++x)
            EXPECT_EQ(Column(middle, x), inner) << ids[1] << " column " << x;
        EXPECT_EQ(Column(left, left.width - 1), inner) << ids[0];
        EXPECT_EQ(Column(right, 0), inner) << ids[2];
    }
    // Top, middle, bottom of the scroll thumb and of the status window's columns.
    const int columns[][3] = {{298, 10301, 299}, {10379, 10380, 10381}, {10385, 10386, 10387}};
    for (const auto& ids : columns) {
        const PixdataImage top = Decode(ids[0]), middle = Decode(ids[1]), bottom = Decode(ids[2]);
        const std::string inner = Row(middle, 0);
        for (int y = 1; y < middle.height; ++y)
            EXPECT_EQ(Row(middle, y), inner) << ids[1] << " row " << y;
        EXPECT_EQ(Row(top, top.height - 1), inner) << ids[0];
        EXPECT_EQ(Row(bottom, 0), inner) << ids[2];
    }
}

}  // namespace
