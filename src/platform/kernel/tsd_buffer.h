// A scratch buffer per thread (formatting and conversion buffers). The size is shared
// by all threads; each thread's buffer is zero-filled when made and always holds at
// least the current size.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>

class TSDBuffer {
public:
    // The flag is accepted for the callers' sake and has no effect.
    explicit TSDBuffer(size_t size, bool flag = false);
    // Frees the calling thread's buffer; other threads' buffers are freed when they end.
    ~TSDBuffer();
    TSDBuffer(const TSDBuffer&) = delete;
    TSDBuffer& operator=(const TSDBuffer&) = delete;

    // The calling thread's buffer of at least size() bytes.
    void* getBuffer();
    // The same, with the byte size of that very block. Another thread may change size()
    // at any moment, so a caller that writes up to a size must take this one.
    void* getBuffer(size_t* capacity);
    // Sets the size for every thread and gives the calling thread a new zero-filled buffer.
    void resize(size_t size);
    size_t size() const { return m_size.load(std::memory_order_relaxed); }

private:
    struct Block;
    Block* replaceBuffer(size_t size);
    static void freeBlock(void* block);

    pthread_key_t m_key;
    std::atomic<size_t> m_size;
};
