/*
 * Owns one V2ORDevicePrivate: each constructor makes or takes it, the destructor deletes it, and
 * set replaces it.
 */
#include "widgets/v2or_device.h"

#include "widgets/gtk/v2or_device_private.h"

V2ORDevice::V2ORDevice(V2ORDevicePrivate* impl) : m_pImpl(impl)
{
}

V2ORDevice::V2ORDevice(V2OR::DeviceType type) : m_pImpl(new V2ORDevicePrivate(type))
{
}

V2ORDevice::V2ORDevice(V2ORDevice& other) : m_pImpl(new V2ORDevicePrivate(*other.m_pImpl))
{
}

V2ORDevice::~V2ORDevice()
{
    delete m_pImpl;
}

void V2ORDevice::set(V2ORDevicePrivate* impl)
{
    // Setting the current half again would otherwise delete the half being kept.
    if (impl == m_pImpl)
        return;
    delete m_pImpl;
    m_pImpl = impl;
}
