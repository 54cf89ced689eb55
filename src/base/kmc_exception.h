// CKMCException: the calling thread's pending error. Socket, stream and reader errors do
// not travel as thrown exceptions: the code that meets one records it here and returns a
// failure value; the connection code on the same thread later reads the first error of
// the operation and clears the slot. Later errors are dropped until the slot is cleared.
#pragma once

#include "base/cstring.h"
#include "platform/system/win_types.h"

class CKMCException {
public:
    CKMCException() = default;
    explicit CKMCException(CString message) : m_strMessage(message) {}
    explicit CKMCException(DWORD code) : m_dwCode(code) {}
    // Virtual: the slot deletes records through this type.
    virtual ~CKMCException() = default;

    CString GetMessageW() const { return m_strMessage; }
    DWORD GetCode() const { return m_dwCode; }

    // The pending record of the calling thread, or null. It stays owned by the slot.
    static CKMCException* GetException();
    // Takes ownership of record. When one is already pending the new record is deleted
    // (the first error wins); null empties the slot without deleting what was there.
    static void SetException(CKMCException* record);
    // Deletes the pending record and empties the slot; 0 when nothing was pending, else 1.
    static int ClearException();

private:
    CString m_strMessage;
    DWORD m_dwCode = 0;
};

// Result of creating the slot's thread key at load time (0 on success).
extern int tlserr;
