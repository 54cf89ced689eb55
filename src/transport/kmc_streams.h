// The byte-stream interfaces of the connection: raw bytes (IZVRStream), typed reads
// (CKMCInputStream) and typed writes (CKMCOutputStream). Integers travel big-endian;
// text lines travel as UTF-8 and end with a line feed. Operations never throw: a
// failure returns 0 (or an unspecified value for the typed reads) and leaves the
// calling thread's pending CKMCException set, which callers test and clear.
#pragma once

#include "base/cstring.h"
#include "platform/system/win_types.h"

// The error text of a read or write that this side's own close ended (never the host's).
inline constexpr wchar_t kClosedByTheClient[] = L"The client closed the connection.";

class IZVRStream {
public:
    virtual ~IZVRStream() = default;
    // At least one byte (blocks until there is one), or 0 on failure.
    virtual int Recv(void* buffer, ULONG length) = 0;
    virtual int Peek(void* buffer, ULONG length) = 0;
    // Bytes that can be read without waiting; 0 when none or on failure.
    virtual int Available() = 0;
    // length when every byte went out, or 0 on failure.
    virtual int Send(const void* data, ULONG length) = 0;
    // True when a Send of length bytes now would not wait for the peer to read (false
    // when that cannot be told cheaply).
    virtual bool CanSendWithoutWaiting(ULONG) { return false; }
    virtual int Shutdown() = 0;
    virtual int Close() = 0;
    // Ends the connection at once; callable while another thread is blocked in it.
    virtual int Abort() = 0;
    // Ends the reads under way and every later one with a failure, leaving the stream
    // and its sending side as they are (the reading side goes to another owner). A
    // stream that cannot do so does nothing.
    virtual void InterruptReads() {}
};

class CKMCInputStream {
public:
    virtual ~CKMCInputStream() = default;
    virtual unsigned char Read() = 0;
    virtual int Read(unsigned char* buffer, int length) = 0;
    virtual int Read(unsigned char* buffer, int offset, int length) = 0;
    virtual int ReadInt() = 0;
    virtual short ReadShort() = 0;
    virtual LONGLONG ReadLong() = 0;
    // One line without its line feed (a carriage return before it stays).
    virtual CString ReadIS() = 0;
    // One line as a decimal number (0 when empty or not a number).
    virtual int ReadISI() = 0;
};

// The integer in count bytes, most significant first: the typed reads' decoding.
inline uint64_t BigEndianValue(const unsigned char* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

class CKMCOutputStream {
public:
    virtual ~CKMCOutputStream() = default;
    virtual void Clear() = 0;
    // Each returns the bytes handed on, whether or not they went out.
    virtual int Write(unsigned char byte) = 0;
    virtual int WriteShort(short value) = 0;
    virtual int WriteInt(int value) = 0;
    virtual int WriteLong(LONGLONG value) = 0;
    virtual int Write(unsigned char* data, int length) = 0;
    // The text's UTF-8 bytes, without a terminator or an added line end.
    virtual int WriteOS(CString text) = 0;
};
