// V2ORDevice, the surface every element draws on: in practice a window's back-buffer
// pixmap. The GTK work is done by its half V2ORDevicePrivate (widgets/gtk/), which holds
// the drawable and the graphics context that draws on it. GUI thread only.
#pragma once

#include "widgets/v2or_types.h"

class V2ORDevicePrivate;

class V2ORDevice {
public:
    // Takes ownership of the half: this is how windows make their devices.
    explicit V2ORDevice(V2ORDevicePrivate* impl);
    // A half of that type with neither drawable nor GC: everything drawn on it is lost.
    explicit V2ORDevice(V2OR::DeviceType type);
    // A new half sharing the other's drawable and GC.
    V2ORDevice(V2ORDevice& other);
    ~V2ORDevice();
    V2ORDevice& operator=(const V2ORDevice&) = delete;

    V2ORDevicePrivate* get() const { return m_pImpl; }
    // Destroys the current half and takes the given one (a back buffer made anew at
    // another size).
    void set(V2ORDevicePrivate* impl);
    void setTransparent() {}

private:
    V2ORDevicePrivate* m_pImpl;
};
