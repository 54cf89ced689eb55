#include "base/kmc_exception.h"

#include <pthread.h>

namespace {

// A record still pending when its thread ends is freed with the thread.
void DeletePendingRecord(void* record)
{
    delete static_cast<CKMCException*>(record);
}

struct ErrorKey {
    pthread_key_t key;
    int status;
    ErrorKey() : key(), status(pthread_key_create(&key, DeletePendingRecord)) {}
};

// Made on first use, so a static initialiser of another file may already record errors.
const ErrorKey& Slot()
{
    static const ErrorKey slot;
    return slot;
}

}  // namespace

int tlserr = Slot().status;

CKMCException* CKMCException::GetException()
{
    const ErrorKey& slot = Slot();
    if (slot.status != 0)
        return nullptr;
    return static_cast<CKMCException*>(pthread_getspecific(slot.key));
}

void CKMCException::SetException(CKMCException* record)
{
    const ErrorKey& slot = Slot();
    if (slot.status != 0 || (record && GetException())) {
        delete record;  // no slot to keep it in, or an earlier error wins
        return;
    }
    if (pthread_setspecific(slot.key, record) != 0)
        delete record;
}

int CKMCException::ClearException()
{
    CKMCException* pending = GetException();
    if (!pending)
        return 0;
    pthread_setspecific(Slot().key, nullptr);
    delete pending;
    return 1;
}
