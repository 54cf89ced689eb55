/*
 * Wraps one POSIX key; with freeOnExit, each thread's non-null value is freed when that thread
 * ends.
 */
#include "platform/kernel/tsd_pointer.h"

#include <cstdlib>

#include "platform/errors/km_assert.h"

namespace {
void FreeStored(void* value)
{
    std::free(value);
}
}  // namespace

TSDPointer::TSDPointer(bool freeOnExit) : m_key()
{
    int n = pthread_key_create(&m_key, freeOnExit ? &FreeStored : nullptr);
    KM_ASSERT(n == 0);
}

TSDPointer::~TSDPointer()
{
    pthread_key_delete(m_key);
}
