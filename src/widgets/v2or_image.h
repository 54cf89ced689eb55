// V2ORImage, a picture of the widget library made of one to nine built-in images side
// by side: end caps, corners and edges keep their natural size, the other parts stretch
// so that the whole fills any box. Its parts are borrowed from the UI context's image
// store (colour or grey), so an image must not outlive its context. GUI thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "widgets/v2or_types.h"

class CPngImage;
class V2ORDevice;
class V2ORInstanceGlobalData;

// Live V2ORImage objects: a leak indicator that nothing else reads.
extern int32_t unreleased_objects;

class V2ORImage {
public:
    enum Kind : int32_t {
        Single = 0,         // the image
        ThreePart = 1,      // left, middle, right: the caps keep their width
        EdgeStretched = 2,  // left, middle, right: the middle keeps its width, centred
        FivePart = 3,       // top, upper, middle, lower, bottom: upper and lower stretch
        NinePart = 4,       // corners, edges and centre
    };

    // Kind 0. Id 0 gives a 0 x 0 image; otherwise both percentages non-zero scale the
    // source size (truncated), either of them 0 keeps it.
    V2ORImage(V2ORInstanceGlobalData* data, unsigned id, bool grey, unsigned widthPercent, unsigned heightPercent);
    // Kind 1 of the given size.
    V2ORImage(V2ORInstanceGlobalData* data, unsigned left, unsigned middle, unsigned right, int width, int height,
              bool grey);
    // Kind 3 of the given size.
    V2ORImage(V2ORInstanceGlobalData* data, unsigned top, unsigned upper, unsigned middle, unsigned lower,
              unsigned bottom, int width, int height, bool grey);
    // Kind 4 of the given size, the ids in the order of CalcImageRects.
    V2ORImage(V2ORInstanceGlobalData* data, unsigned topLeft, unsigned top, unsigned topRight, unsigned left,
              unsigned centre, unsigned right, unsigned bottomLeft, unsigned bottom, unsigned bottomRight, int width,
              int height, bool grey);
    virtual ~V2ORImage();
    V2ORImage(const V2ORImage&) = delete;
    V2ORImage& operator=(const V2ORImage&) = delete;

    // A new kind-2 image (the caller owns it).
    static V2ORImage* CreateEdgeStreched(V2ORInstanceGlobalData* data, unsigned left, unsigned middle, unsigned right,
                                         int width, int height, bool grey);

    // Each part blended at the overall alpha (255 opaque) into its rectangle of the box.
    // A box of no area, or a missing required part, draws nothing.
    void AlphaBlend(V2ORDevice* device, int x, int y, unsigned char alpha);
    void AlphaBlend(V2ORDevice* device, int x, int y, int width, int height, unsigned char alpha);
    void AlphaBlend(V2ORDevice* device, V2OR::Rect rect, unsigned char alpha);
    // Each part stretched into its rectangle with its own alpha only.
    void StretchBlt(V2ORDevice* device, int x, int y, int width, int height);
    // Kind 0 only: the part of the source image (at its own size) that the box covers,
    // from its top-left corner, blended at the overall alpha; other kinds draw nothing.
    void AlphaBlendCrop(V2ORDevice* device, int x, int y, int width, int height, unsigned char alpha);

    // The part rectangles (left, top, right, bottom; right and bottom exclusive) for a
    // box; false when a required part is missing. Kind 2 gives an odd leftover column to
    // its right part and kind 3 an odd leftover row to its lower part, so no gap stays.
    bool CalcImageRects(int x, int y, int width, int height);

    Kind GetKind() const { return m_nKind; }
    int GetPartCount() const { return m_nParts; }
    CPngImage* GetPart(int index) const { return m_parts[index]; }
    const V2OR::Rect& GetPartRect(int index) const { return m_rects[index]; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }

private:
    V2ORImage(V2ORInstanceGlobalData* data, Kind kind, std::initializer_list<unsigned> ids, int width, int height,
              bool grey);
    // Whether the parts that the kind cannot do without are present.
    bool hasRequiredParts() const;
    int partWidth(int index) const;
    int partHeight(int index) const;

    Kind m_nKind;
    int32_t m_nParts;
    std::vector<CPngImage*> m_parts;
    std::vector<V2OR::Rect> m_rects;
    int32_t m_nWidth;
    int32_t m_nHeight;
};
