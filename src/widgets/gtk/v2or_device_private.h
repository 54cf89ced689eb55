// V2ORDevicePrivate, the GTK half of V2ORDevice: a GdkDrawable and the GdkGC that draws
// on it (one reference on each), or neither. GUI thread only.
#pragma once

#include <gdk/gdk.h>

#include "widgets/v2or_types.h"

class V2ORDevicePrivate {
public:
    // A reference on the drawable and a new GC for it that children clip; type 0. A null
    // drawable gives a device without one.
    explicit V2ORDevicePrivate(GdkDrawable* drawable);
    explicit V2ORDevicePrivate(V2OR::DeviceType type);
    // The other's type, drawable and GC, one new reference each.
    V2ORDevicePrivate(V2ORDevicePrivate& other);
    ~V2ORDevicePrivate();
    V2ORDevicePrivate& operator=(const V2ORDevicePrivate&) = delete;

    // Null when the device has no drawable.
    operator GdkDrawable*() const { return m_pDrawable; }
    GdkGC* gc() const { return m_pGC; }
    V2OR::DeviceType type() const { return m_eType; }
    // The drawable's size; false (and 0 x 0) without one.
    bool getSize(int& width, int& height) const;

private:
    V2OR::DeviceType m_eType;
    GdkDrawable* m_pDrawable = nullptr;
    GdkGC* m_pGC = nullptr;
};
