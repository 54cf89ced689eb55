// DescriptorObject: the part that WFile and WFifo share, a kernel object that owns one
// POSIX descriptor guarded by the object's own recursive lock.
#pragma once

#include "platform/kernel/kernel_object.h"
#include "platform/locks/pthread_mutex.h"
#include "platform/system/win_types.h"

class DescriptorObject : public WObject, public CPMutex {
public:
    using WObject::WObject;
    ~DescriptorObject() override;

    // Drops the freed handle's reference; the last one closes the descriptor (a
    // failing close is reported as 0, the object goes all the same: the descriptor is
    // released by the kernel either way) and deletes the object.
    BOOL CloseHandle() override;
    // One read or write as ReadFile and WriteFile: 1 with the count, or 0 with the error
    // and a count of 0.
    virtual BOOL read(void* buffer, DWORD count, DWORD* countRead) = 0;
    virtual BOOL write(const void* data, DWORD count, DWORD* countWritten) = 0;
    // fsync of the descriptor; 0 with the error.
    BOOL flush();

protected:
    int m_fd = -1;  // guarded by the object's lock
};
