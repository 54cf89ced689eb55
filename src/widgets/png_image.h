// CPngImage, one built-in image (named by its resource id) decoded once and drawn at
// any size: stretched, with its own alpha, and blended with an overall opacity. The
// latest scaled size is cached, so steady repaints do not rescale. Its half
// CPngImagePrivate does the GDK work. An image whose id has no picture is empty (0 x 0)
// and draws nothing. GUI thread only.
#pragma once

#include "widgets/v2or_types.h"

class CPngImagePrivate;
class V2ORDevice;

class CPngImage {
public:
    explicit CPngImage(unsigned id);
    // The device is not used.
    CPngImage(unsigned id, V2ORDevice* device);
    // Takes ownership of a half made elsewhere (tests hand one over a pixbuf of their own).
    explicit CPngImage(CPngImagePrivate* impl);
    virtual ~CPngImage();
    CPngImage(const CPngImage&) = delete;
    CPngImage& operator=(const CPngImage&) = delete;

    // The source size.
    int GetWidth() const;
    int GetHeight() const;
    // Scaled to width x height and blended at the overall alpha (255 opaque) into the box.
    void AlphaBlend(V2ORDevice* device, int x, int y, int width, int height, unsigned char alpha);
    // The same into left, top, right - left, bottom - top.
    void AlphaBlend(V2ORDevice* device, V2OR::Rect rect, unsigned char alpha);
    // The part of the image the box covers, from its top-left corner, unscaled, blended
    // at the overall alpha.
    void AlphaBlendCrop(V2ORDevice* device, int x, int y, int width, int height, unsigned char alpha);
    // Scaled, with the image's own alpha only.
    void StretchBlt(V2ORDevice* device, int x, int y, int width, int height);
    // At the natural size, blended at the overall alpha.
    void AlphaBlend(V2ORDevice* device, int x, int y, unsigned char alpha);
    // Turns the pixels grey in place (see widgets/gray_scale.h).
    void MakeGrayScale();
    CPngImagePrivate* getImpl() const { return m_pImpl; }

private:
    CPngImagePrivate* m_pImpl;
};
