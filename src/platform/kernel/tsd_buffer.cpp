/*
 * Gives each thread a calloc'd block found through a POSIX key whose destructor frees it when the
 * thread ends. Every block records its own size, and a block smaller than the shared size is
 * replaced rather than grown.
 */
#include "platform/kernel/tsd_buffer.h"

#include <cstdlib>

#include "platform/errors/km_assert.h"

// A thread's buffer remembers its own size, so a later resize by another thread is seen.
struct TSDBuffer::Block {
    size_t size;
    alignas(std::max_align_t) unsigned char data[1];
};

TSDBuffer::TSDBuffer(size_t size, bool) : m_key(), m_size(size)
{
    int n = pthread_key_create(&m_key, &TSDBuffer::freeBlock);
    KM_ASSERT(n == 0);
}

TSDBuffer::~TSDBuffer()
{
    freeBlock(pthread_getspecific(m_key));
    pthread_setspecific(m_key, nullptr);
    pthread_key_delete(m_key);
}

void TSDBuffer::freeBlock(void* block)
{
    std::free(block);
}

void* TSDBuffer::getBuffer()
{
    size_t capacity = 0;
    return getBuffer(&capacity);
}

void* TSDBuffer::getBuffer(size_t* capacity)
{
    Block* block = static_cast<Block*>(pthread_getspecific(m_key));
    size_t wanted = size();
    // A missing block, or one smaller than the current size, is replaced by a new zero-filled one
    // and its contents are lost. A larger block is kept: after a shrink to 64, a 256-byte block
    // stays and capacity reports 256.
    if (!block || block->size < wanted)
        block = replaceBuffer(wanted);
    *capacity = block->size;
    return block->data;
}

void TSDBuffer::resize(size_t size)
{
    m_size.store(size, std::memory_order_relaxed);
    replaceBuffer(size);
}

TSDBuffer::Block* TSDBuffer::replaceBuffer(size_t size)
{
    // A size of 0 still gets one data byte, so the buffer pointer handed out always points into a
    // real allocation.
    Block* block = static_cast<Block*>(std::calloc(1, offsetof(Block, data) + (size ? size : 1)));
    void* buff = block;
    KM_ASSERT(buff != NULL);
    block->size = size;
    // The old block is freed only after the new one exists, and the key then points at the new
    // one.
    freeBlock(pthread_getspecific(m_key));
    pthread_setspecific(m_key, block);
    return block;
}
