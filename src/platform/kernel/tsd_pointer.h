// A pointer per thread: a POSIX key, optionally freeing the stored pointer (with free)
// when its thread ends.
#pragma once

#include <pthread.h>

class TSDPointer {
public:
    explicit TSDPointer(bool freeOnExit);
    ~TSDPointer();
    TSDPointer(const TSDPointer&) = delete;
    TSDPointer& operator=(const TSDPointer&) = delete;

    void* get() const { return pthread_getspecific(m_key); }
    void set(void* value) const { pthread_setspecific(m_key, value); }
    pthread_key_t key() const { return m_key; }

private:
    pthread_key_t m_key;
};
