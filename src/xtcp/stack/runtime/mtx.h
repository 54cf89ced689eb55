// The stack's mutexes: recursive POSIX mutexes with a name, locked and released in the
// kernel's style (mtx_lock/mtx_unlock), or for a scope with MtxLocker. The spin forms are
// the plain ones.
//
// Lock order inside the stack: XTCPLOCK, then the TCP mutex, then a PCB's mutex, then the
// "Accept" lock, then a socket's receive-buffer mutex, then its send-buffer mutex, then a
// buffer's wake-up mutex. "callout" and a host-cache bucket lock are leaves: nothing
// else is taken under them (the mbuf pool takes no lock).
#pragma once

#include <pthread.h>

namespace xtcp {

struct mtx {
    pthread_mutex_t mtx_lock;
    const char* mtx_name;
    bool mtx_initialised;
    pthread_t mtx_owner;  // the holder, or none; read and written atomically
    int mtx_depth;        // holds of the holder; changed only by it
};

// Creates the mutex (recursive) and keeps the name; type and options are ignored.
void mtx_init(mtx* m, const char* name, const char* type, int options);
void mtx_destroy(mtx* m);
// For a record freed by a thread that holds its mutex (a PCB detached under its own
// lock): lets go of every hold of the calling thread, then destroys the mutex.
void mtx_release_and_destroy(mtx* m);
void mtx_lock(mtx* m);
void mtx_unlock(mtx* m);
// Whether the calling thread holds the mutex.
bool mtx_owned(mtx* m);
inline void mtx_lock_spin(mtx* m) { mtx_lock(m); }
inline void mtx_unlock_spin(mtx* m) { mtx_unlock(m); }

class MtxLocker {
public:
    explicit MtxLocker(mtx* m) : m_(m) { mtx_lock(m_); }
    ~MtxLocker() { mtx_unlock(m_); }
    MtxLocker(const MtxLocker&) = delete;
    MtxLocker& operator=(const MtxLocker&) = delete;

private:
    mtx* m_;
};

}  // namespace xtcp
