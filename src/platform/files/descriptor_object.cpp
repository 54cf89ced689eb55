#include "platform/files/descriptor_object.h"

#include <unistd.h>

#include "platform/kernel/cancel_guard.h"
#include "platform/files/file_errors.h"

DescriptorObject::~DescriptorObject()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

BOOL DescriptorObject::CloseHandle()
{
    BOOL result = 1;
    // The handle is gone from the table, so no new reference can appear: when this is
    // the last one, the descriptor can be closed here and its failure reported.
    if (refCount() == 1) {
        CancelGuard noCancel;
        LockableGuard lock(*this);
        if (m_fd >= 0 && ::close(m_fd) != 0) {
            file_errno2LastError();
            result = 0;
        }
        m_fd = -1;
    }
    release();
    return result;
}

BOOL DescriptorObject::flush()
{
    CancelGuard noCancel;
    LockableGuard lock(*this);
    if (fsync(m_fd) != 0) {
        file_errno2LastError();
        return 0;
    }
    return 1;
}
