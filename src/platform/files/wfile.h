// WFile: the kernel object behind a file HANDLE. Every operation holds the object's
// own recursive lock for its whole run (no other lock is taken inside it).
#pragma once

#include <sys/types.h>

#include "platform/files/descriptor_object.h"
#include "platform/time/win_time.h"
#include "platform/system/win_types.h"

class WFile : public DescriptorObject {
public:
    // Copies the path; nothing is opened yet.
    WFile(const wchar_t* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD flagsAndAttributes);
    ~WFile() override;

    int isFile() const override { return 1; }

    // The open step of CreateFileW; false with the last error set.
    bool create();

    BOOL read(void* buffer, DWORD count, DWORD* countRead) override;
    BOOL write(const void* data, DWORD count, DWORD* countWritten) override;
    // The size, found by seeking to the end and back.
    bool size(LONGLONG* size);
    // method 0..2 (else 87); limit32 refuses a new position at or beyond 4 GiB with 87
    // and leaves the position where it was.
    bool seek(LONGLONG distance, DWORD method, bool limit32, LONGLONG* newPosition);
    BOOL setEndOfFile();
    BOOL getTimes(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
    BOOL setTimes(const FILETIME* lastAccess, const FILETIME* lastWrite);

    DWORD access() const { return m_dwAccess; }

private:
    bool openFifoEnd(const char* path, bool isPipeName);
    bool openFile(const char* path, int flags);

    wchar_t* m_pszPath;
    DWORD m_dwAccess;
    DWORD m_dwShareMode;
    DWORD m_dwDisposition;
    DWORD m_dwFlagsAndAttributes;
    bool m_bIsFifo = false;
};
