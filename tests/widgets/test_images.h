// Solid-colour pictures for the image tests: as pixbufs handed straight to CPngImage,
// and as GdkPixdata blobs put under made-up ids in the resource manager (the way the
// built-in images reach the image store). Ids are taken back when the object goes.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <list>
#include <vector>

namespace widgets_test {

// A new RGBA pixbuf of one colour 0xAARRGGBB.
GdkPixbuf* SolidPixbuf(int width, int height, uint32_t argb);

class TestImages {
public:
    TestImages() = default;
    ~TestImages();
    TestImages(const TestImages&) = delete;
    TestImages& operator=(const TestImages&) = delete;

    // A new id (from 900000 up) whose blob is a width x height picture of one colour.
    unsigned add(int width, int height, uint32_t argb);

private:
    std::list<std::vector<unsigned char>> m_blobs;
    std::vector<unsigned> m_ids;
};

}  // namespace widgets_test
