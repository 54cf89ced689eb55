// An object per thread, made by the subclass on demand and handed back to it for
// destruction when its thread ends.
#pragma once

#include <pthread.h>

class TSDObject {
public:
    // The calling thread's record; object stays null until the subclass sets it.
    struct Ptrs {
        TSDObject* owner;
        void* object;
    };

    TSDObject();
    virtual ~TSDObject();
    TSDObject(const TSDObject&) = delete;
    TSDObject& operator=(const TSDObject&) = delete;

    Ptrs* getPtrs();

protected:
    // Called on the ending thread with its object pointer (null included).
    virtual void destructObject(void* object) = 0;

private:
    static void destructor(void* record);

    pthread_key_t m_key;
};
