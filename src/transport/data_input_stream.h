// CKMCDataInputStream: the typed reads of CKMCInputStream over a block of memory. The
// session's console wraps packet bodies and inflated data in one and parses them with
// the reads that also work on a socket. Each read consumes its bytes from the front of
// the block, so the block always starts with the first unread byte.
//
// Underflow records "Can't read from buffer. ..." as the calling thread's pending
// CKMCException (the first pending error wins), consumes nothing and returns a filler
// value; callers test the pending error. One thread uses a stream at a time.
#pragma once

#include "base/cstring.h"
#include "platform/system/win_types.h"
#include "transport/kmc_streams.h"

class CKMCDataInputStream : public CKMCInputStream {
public:
    // Reads the block in place; the caller keeps it alive and frees it. A negative
    // length or a null block with a positive length counts as an empty block.
    CKMCDataInputStream(unsigned char* buffer, int length);
    CKMCDataInputStream();
    ~CKMCDataInputStream() override = default;
    CKMCDataInputStream(const CKMCDataInputStream&) = delete;
    CKMCDataInputStream& operator=(const CKMCDataInputStream&) = delete;

    // Points the stream at another block.
    CKMCDataInputStream& InitBuffer(unsigned char* buffer, int length);
    // Unread bytes left at the start of the block.
    int GetLength() const { return m_nLength; }

    // Underflow: 255.
    unsigned char Read() override;
    // count bytes to buffer (+ offset); underflow or a negative count/offset: -1, nothing copied.
    int Read(unsigned char* buffer, int length) override;
    int Read(unsigned char* buffer, int offset, int length) override;
    // Big-endian; underflow: -1.
    int ReadInt() override;
    short ReadShort() override;
    LONGLONG ReadLong() override;
    // The next line (UTF-8, up to a line feed, cut at a NUL byte); without a line feed
    // among the unread bytes: empty text, nothing consumed and no error recorded.
    CString ReadIS() override;
    // _wtoi of ReadIS: 0 for an empty or non-numeric line.
    int ReadISI() override;

private:
    // Copies count bytes out (when out is not null) and consumes them; false on underflow.
    bool Take(unsigned char* out, int count);

    unsigned char* m_pBuffer = nullptr;  // not owned
    int m_nLength = 0;
};
