// CChanRecvBuffer: the bytes received on one channel that do not yet make up whole
// packets (or control messages). The first byte held is always the start of one.
// One thread uses a buffer at a time.
#pragma once

#include <cstddef>

class CChanRecvBuffer {
public:
    static constexpr size_t kInitialCapacity = 1024;
    // Beyond this, memory that a large packet took is given back once it is handled.
    static constexpr size_t kKeptCapacity = 1024 * 1024;

    // Throws std::bad_alloc when the first block cannot be had.
    CChanRecvBuffer();
    ~CChanRecvBuffer();
    CChanRecvBuffer(const CChanRecvBuffer&) = delete;
    CChanRecvBuffer& operator=(const CChanRecvBuffer&) = delete;

    // Appends length bytes behind those held. False, with nothing appended, when the
    // buffer cannot grow to hold them: the channel's byte stream has a gap from then on.
    bool newData(const void* data, size_t length);
    // Room for length more bytes, counted as held; null (nothing changed) when the
    // buffer cannot grow. Grows to at least a third more than before.
    unsigned char* allocate(size_t length);
    // Drops the first length bytes (at most all of them); the rest moves to the front.
    // A buffer grown beyond kKeptCapacity shrinks back to it once the rest fits.
    void removePacket(size_t length);
    // Drops everything held.
    void clear() { m_nHeld = 0; }

    unsigned char* data() { return m_pData; }
    const unsigned char* data() const { return m_pData; }
    size_t size() const { return m_nHeld; }
    size_t capacity() const { return m_nCapacity; }

private:
    unsigned char* m_pData = nullptr;  // C heap
    size_t m_nHeld = 0;
    size_t m_nCapacity = 0;
};
