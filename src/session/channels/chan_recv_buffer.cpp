/*
 * Holds a channel's received bytes that do not yet form whole packets, in one C-heap block.
 * newData copies incoming bytes into room that allocate reserves behind those held, and
 * removePacket drops a handled prefix and moves the rest to the front. The block grows by a third,
 * or straight to the size needed, and gives memory above kKeptCapacity back once what is left
 * fits. A failed grow leaves the held bytes and the block unchanged.
 */
#include "session/channels/chan_recv_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

CChanRecvBuffer::CChanRecvBuffer()
{
    m_pData = static_cast<unsigned char*>(std::malloc(kInitialCapacity));
    if (!m_pData)
        throw std::bad_alloc();
    m_nCapacity = kInitialCapacity;
}

CChanRecvBuffer::~CChanRecvBuffer()
{
    std::free(m_pData);
}

unsigned char* CChanRecvBuffer::allocate(size_t length)
{
    // Without this test m_nHeld + length could wrap round to a small size, and later writes would
    // run past the block.
    if (length > SIZE_MAX - m_nHeld)
        return nullptr;
    const size_t needed = m_nHeld + length;
    if (needed > m_nCapacity) {
        // Example: capacity 1024, 1000 held, 100 more: needed 1100, grown 1024 + 341 = 1365. With
        // 2000 more, needed 3000 is above 1365, so grown is 3000. The first test catches a sum
        // that wrapped.
        size_t grown = m_nCapacity + m_nCapacity / 3;
        if (grown < m_nCapacity || grown < needed)
            grown = needed;
        auto* bigger = static_cast<unsigned char*>(std::realloc(m_pData, grown));
        if (!bigger)
            return nullptr;
        m_pData = bigger;
        m_nCapacity = grown;
    }
    unsigned char* room = m_pData + m_nHeld;
    m_nHeld = needed;
    return room;
}

bool CChanRecvBuffer::newData(const void* data, size_t length)
{
    if (length == 0)
        return true;
    if (!data)
        return false;
    unsigned char* room = allocate(length);
    if (!room)
        return false;
    std::memcpy(room, data, length);
    return true;
}

void CChanRecvBuffer::removePacket(size_t length)
{
    if (length >= m_nHeld) {
        m_nHeld = 0;
    } else {
        std::memmove(m_pData, m_pData + length, m_nHeld - length);
        m_nHeld -= length;
    }
    // The block stays at its size while more than kKeptCapacity is still held.
    if (m_nCapacity > kKeptCapacity && m_nHeld <= kKeptCapacity) {
        // Keeps the larger block when the smaller one cannot be had.
        if (auto* smaller = static_cast<unsigned char*>(std::realloc(m_pData, kKeptCapacity))) {
            m_pData = smaller;
            m_nCapacity = kKeptCapacity;
        }
    }
}
