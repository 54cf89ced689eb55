/*
 * Builds composite images from built-in parts and lays those parts out in a box. Every public
 * constructor delegates to the private one. That constructor borrows each part from the context's
 * image store, getting null when there is no context or the id is 0, and sizes the part and
 * rectangle lists to the kind's part count. Each draw call first runs CalcImageRects for the box,
 * which refuses when a part the kind needs is missing. It then draws each present part into its
 * rectangle.
 */
#include "widgets/v2or_image.h"

#include <climits>
#include <cstdint>

#include "widgets/png_image.h"
#include "widgets/v2or_instance_global_data.h"

// Only the private constructor increments this, and every public constructor goes through it, so
// each image is counted once until its destructor runs.
int32_t unreleased_objects = 0;

namespace {

// Gives the number of parts, and so of rectangles, for a kind; 0 is returned only for a value
// outside the enum.
int PartsOf(V2ORImage::Kind kind)
{
    switch (kind) {
    case V2ORImage::Single:
        return 1;
    case V2ORImage::ThreePart:
    case V2ORImage::EdgeStretched:
        return 3;
    case V2ORImage::FivePart:
        return 5;
    case V2ORImage::NinePart:
        return 9;
    }
    return 0;
}

// percent x size / 100, truncated, within int.
int32_t Percentage(unsigned percent, int size)
{
    // The product is computed in 64 bits so that a large percentage times a large size cannot
    // overflow before the division. Example: 150 percent of 40 gives 6000 / 100 = 60; results
    // above INT_MAX are clamped.
    const uint64_t scaled = uint64_t{percent} * static_cast<uint64_t>(size) / 100;
    return scaled > INT_MAX ? INT_MAX : static_cast<int32_t>(scaled);
}

}  // namespace

V2ORImage::V2ORImage(V2ORInstanceGlobalData* data, Kind kind, std::initializer_list<unsigned> ids, int width,
                     int height, bool grey)
    : m_nKind(kind), m_nParts(PartsOf(kind)), m_nWidth(width), m_nHeight(height)
{
    ++unreleased_objects;
    for (unsigned id : ids)
        m_parts.push_back(data ? data->m_imageStore.GetPngFromRes(id, grey) : nullptr);
    // Fewer ids than the kind needs are padded with null parts, and any extra ids are trimmed.
    // This leaves m_parts with exactly m_nParts entries, so indexing by part number stays in
    // range.
    m_parts.resize(m_nParts, nullptr);
    // Holds one rectangle per part, filled in by CalcImageRects.
    m_rects.resize(m_nParts);
}

V2ORImage::V2ORImage(V2ORInstanceGlobalData* data, unsigned id, bool grey, unsigned widthPercent,
                     unsigned heightPercent)
    : V2ORImage(data, Single, {id}, 0, 0, grey)
{
    // A missing source (id 0, or no context) keeps the 0 x 0 size passed to the delegate.
    const CPngImage* source = m_parts[0];
    if (!source)
        return;
    // Scaling happens only when both percentages are set: 50 and 200 on a 40 x 20 picture give 20
    // x 40. A single 0 keeps the natural size in both directions.
    if (widthPercent != 0 && heightPercent != 0) {
        m_nWidth = Percentage(widthPercent, source->GetWidth());
        m_nHeight = Percentage(heightPercent, source->GetHeight());
    } else {
        m_nWidth = source->GetWidth();
        m_nHeight = source->GetHeight();
    }
}

V2ORImage::V2ORImage(V2ORInstanceGlobalData* data, unsigned left, unsigned middle, unsigned right, int width,
                     int height, bool grey)
    : V2ORImage(data, ThreePart, {left, middle, right}, width, height, grey)
{
}

V2ORImage::V2ORImage(V2ORInstanceGlobalData* data, unsigned top, unsigned upper, unsigned middle, unsigned lower,
                     unsigned bottom, int width, int height, bool grey)
    : V2ORImage(data, FivePart, {top, upper, middle, lower, bottom}, width, height, grey)
{
}

V2ORImage::V2ORImage(V2ORInstanceGlobalData* data, unsigned topLeft, unsigned top, unsigned topRight, unsigned left,
                     unsigned centre, unsigned right, unsigned bottomLeft, unsigned bottom, unsigned bottomRight,
                     int width, int height, bool grey)
    : V2ORImage(data, NinePart, {topLeft, top, topRight, left, centre, right, bottomLeft, bottom, bottomRight}, width,
                height, grey)
{
}

V2ORImage::~V2ORImage()
{
    --unreleased_objects;
}

// The image is built as a three-part image and then switched to EdgeStretched. m_nParts stays 3,
// which is also that kind's count, so the part and rectangle lists already fit.
V2ORImage* V2ORImage::CreateEdgeStreched(V2ORInstanceGlobalData* data, unsigned left, unsigned middle, unsigned right,
                                         int width, int height, bool grey)
{
    auto* image = new V2ORImage(data, left, middle, right, width, height, grey);
    image->m_nKind = EdgeStretched;
    return image;
}

// Optional parts, such as a ThreePart middle or the FivePart upper and lower strips, may be null;
// they count as 0 in layouts.
int V2ORImage::partWidth(int index) const
{
    return m_parts[index] ? m_parts[index]->GetWidth() : 0;
}

int V2ORImage::partHeight(int index) const
{
    return m_parts[index] ? m_parts[index]->GetHeight() : 0;
}

// Each kind requires the parts whose sizes CalcImageRects reads: a Single's picture, the ThreePart
// caps, the EdgeStretched middle, the FivePart top, middle and bottom, and all nine NinePart
// parts.
bool V2ORImage::hasRequiredParts() const
{
    switch (m_nKind) {
    case Single:
        return m_parts[0];
    case ThreePart:
        return m_parts[0] && m_parts[2];
    case EdgeStretched:
        return m_parts[1];
    case FivePart:
        return m_parts[0] && m_parts[2] && m_parts[4];
    case NinePart:
        for (const CPngImage* part : m_parts)
            if (!part)
                return false;
        return true;
    }
    return false;
}

bool V2ORImage::CalcImageRects(int x, int y, int width, int height)
{
    if (!hasRequiredParts())
        return false;
    // The right and bottom edges of the box, both exclusive.
    const int R = x + width;
    const int B = y + height;
    std::vector<V2OR::Rect>& r = m_rects;
    switch (m_nKind) {
    case Single:
        r[0] = {x, y, R, B};
        break;
    case ThreePart: {
        // The caps keep their natural widths at each end and the middle takes what lies between.
        // Example: x 0, width 100 and caps of 10 and 12 give 0-10, 10-88 and 88-100.
        const int w0 = partWidth(0), w2 = partWidth(2);
        r[0] = {x, y, x + w0, B};
        r[1] = {x + w0, y, R - w2, B};
        r[2] = {R - w2, y, R, B};
        break;
    }
    case EdgeStretched: {
        const int w1 = partWidth(1);
        // Example: width 101 and a 20 px middle give e = 40, so the left edge spans 40 px, the
        // middle 20 and the right 41.
        const int e = (width - w1) / 2;
        r[0] = {x, y, x + e, B};
        r[1] = {x + e, y, x + e + w1, B};
        r[2] = {x + e + w1, y, R, B};
        break;
    }
    case FivePart: {
        const int h0 = partHeight(0), h2 = partHeight(2), h4 = partHeight(4);
        // The upper and lower strips share what the top, middle and bottom leave, which keeps the
        // middle centred. Example: height 100 with parts of 10, 20 and 10 gives s = 30 and rows
        // 0-10, 10-40, 40-60, 60-90 and 90-100.
        const int s = (height - h0 - h2 - h4) / 2;
        r[0] = {x, y, R, y + h0};
        r[1] = {x, y + h0, R, y + h0 + s};
        r[2] = {x, y + h0 + s, R, y + h0 + s + h2};
        r[3] = {x, y + h0 + s + h2, R, B - h4};
        r[4] = {x, B - h4, R, B};
        break;
    }
    case NinePart: {
        auto w = [this](int i) { return partWidth(i); };
        auto h = [this](int i) { return partHeight(i); };
        // Each corner keeps its natural size. Each edge takes its length from the neighbouring
        // corners and its thickness from its own part. The centre lies between the four edge
        // parts.
        r[0] = {x, y, x + w(0), y + h(0)};
        r[1] = {x + w(0), y, R - w(2), y + h(1)};
        r[2] = {R - w(2), y, R, y + h(2)};
        r[3] = {x, y + h(0), x + w(3), B - h(6)};
        r[4] = {x + w(3), y + h(1), R - w(5), B - h(7)};
        r[5] = {R - w(5), y + h(2), R, B - h(8)};
        r[6] = {x, B - h(6), x + w(6), B};
        r[7] = {x + w(6), B - h(7), R - w(8), B};
        r[8] = {R - w(8), B - h(8), R, B};
        break;
    }
    }
    return true;
}

void V2ORImage::AlphaBlend(V2ORDevice* device, int x, int y, unsigned char alpha)
{
    // Draws at the size given at construction, which is the natural size for a single image.
    AlphaBlend(device, x, y, m_nWidth, m_nHeight, alpha);
}

void V2ORImage::AlphaBlend(V2ORDevice* device, int x, int y, int width, int height, unsigned char alpha)
{
    // A box of no area returns before CalcImageRects, so m_rects keeps the previous layout.
    if (width <= 0 || height <= 0 || !CalcImageRects(x, y, width, height))
        return;
    // Null optional parts are skipped, but their rectangles still take up space, which leaves a
    // gap.
    for (int i = 0; i < m_nParts; ++i)
        if (m_parts[i])
            m_parts[i]->AlphaBlend(device, m_rects[i], alpha);
}

void V2ORImage::AlphaBlend(V2ORDevice* device, V2OR::Rect rect, unsigned char alpha)
{
    // The edges are converted to a size; a rect whose right lies before its left gives a negative
    // width and draws nothing.
    AlphaBlend(device, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, alpha);
}

void V2ORImage::StretchBlt(V2ORDevice* device, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0 || !CalcImageRects(x, y, width, height))
        return;
    for (int i = 0; i < m_nParts; ++i) {
        const V2OR::Rect& rect = m_rects[i];
        if (m_parts[i])
            m_parts[i]->StretchBlt(device, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
}

void V2ORImage::AlphaBlendCrop(V2ORDevice* device, int x, int y, int width, int height, unsigned char alpha)
{
    // Other kinds and a missing picture are ignored; the box is passed unchanged to the part,
    // which does the cropping.
    if (m_nKind == Single && m_parts[0])
        m_parts[0]->AlphaBlendCrop(device, x, y, width, height, alpha);
}
