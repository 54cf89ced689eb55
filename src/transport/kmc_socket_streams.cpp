// CKMCSocket's typed reads and writes: big-endian integers and UTF-8 text lines.
#include <cstdint>
#include <string>
#include <vector>

#include "base/kmc_exception.h"
#include "platform/text/number_text.h"
#include "platform/text/str_encode.h"
#include "transport/kmc_socket.h"

unsigned char CKMCSocket::Read()
{
    // This stays 0 when Recv delivers nothing, so callers check the exception state to tell a
    // failed read from a real zero byte.
    unsigned char byte = 0;
    Recv(&byte, 1);
    return byte;
}

int CKMCSocket::Read(unsigned char* buffer, int length)
{
    // A zero or negative length returns 0 without calling Recv.
    return length > 0 ? Recv(buffer, static_cast<ULONG>(length)) : 0;
}

int CKMCSocket::Read(unsigned char* buffer, int offset, int length)
{
    // The offset is added to buffer. A negative offset or a non-positive length returns 0.
    return length > 0 && offset >= 0 ? Recv(buffer + offset, static_cast<ULONG>(length)) : 0;
}

short CKMCSocket::ReadShort()
{
    unsigned char bytes[2] = {};
    // The lock is held for the whole value, so another reader cannot take bytes between its parts.
    CSectionLock recv(m_csRecv);
    RecvAll(bytes, 2);
    // The most significant byte comes first. The bytes 0xFF 0xFE give 0xFFFE, which the cast to
    // short turns into -2.
    return static_cast<short>(static_cast<uint16_t>(BigEndianValue(bytes, 2)));
}

int CKMCSocket::ReadInt()
{
    unsigned char bytes[4] = {};
    CSectionLock recv(m_csRecv);
    RecvAll(bytes, 4);
    return static_cast<int>(static_cast<uint32_t>(BigEndianValue(bytes, 4)));
}

LONGLONG CKMCSocket::ReadLong()
{
    unsigned char bytes[8] = {};
    CSectionLock recv(m_csRecv);
    RecvAll(bytes, 8);
    // Eight 0xFF bytes read as 0xFFFFFFFFFFFFFFFF, which becomes -1.
    return static_cast<LONGLONG>(BigEndianValue(bytes, 8));
}

CString CKMCSocket::ReadIS()
{
    // The lock is held for the whole line, so no other reader takes bytes from the middle of it.
    CSectionLock recv(m_csRecv);
    std::string bytes;
    for (;;) {
        const unsigned char byte = Read();
        // Also an error pending from before this call ends the line.
        if (CKMCException::GetException())
            return CString();
        if (byte == '\n')
            break;
        // The limit counts raw bytes before decoding. The newline itself is never stored.
        if (bytes.size() >= kMaxLineBytes) {
            // The rest of the line cannot be skipped safely: the stream is out of step.
            SetErrorText(L"Line too long.", L"ReadIS");
            m_bConnected = 0;
            Raise(CString(L"Error occurred: ") + GetErrorText());
            return CString();
        }
        bytes.push_back(static_cast<char>(byte));
    }
    // UTF-8 yields at most one wide unit per byte, so bytes plus one is enough room.
    std::vector<wchar_t> text(bytes.size() + 1);
    size_t length = 0;
    StrDecodeUTF8(bytes.data(), bytes.size(), text.data(), text.size(), &length);
    // Only the decoded length is kept. A line ending in \r\n keeps its \r.
    return CString(text.data(), static_cast<int>(length));
}

int CKMCSocket::ReadISI()
{
    // An empty or non-numeric line gives 0, the same as a line reading "0".
    return _wtoi(ReadIS());
}

void CKMCSocket::Clear() {}

int CKMCSocket::Write(unsigned char byte)
{
    // Returns the count requested, not anything Send reported.
    Send(&byte, 1);
    return 1;
}

int CKMCSocket::WriteShort(short value)
{
    const auto v = static_cast<uint16_t>(value);
    // The high byte goes first, matching ReadShort: -2 is sent as 0xFF 0xFE.
    const unsigned char bytes[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    Send(bytes, 2);
    return 2;
}

int CKMCSocket::WriteInt(int value)
{
    const auto v = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                    static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    Send(bytes, 4);
    return 4;
}

int CKMCSocket::WriteLong(LONGLONG value)
{
    const auto v = static_cast<uint64_t>(value);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(v >> (56 - 8 * i));
    Send(bytes, 8);
    return 8;
}

int CKMCSocket::Write(unsigned char* data, int length)
{
    if (length <= 0)
        return 0;
    Send(data, static_cast<ULONG>(length));
    return length;
}

int CKMCSocket::WriteOS(CString text)
{
    const size_t length = static_cast<size_t>(text.GetLength());
    if (length == 0)
        return 0;
    // Room for the longest encoding of every character (four bytes above U+FFFF).
    std::vector<char> utf8(length * kUtf8MaxBytesPerChar + 1);
    const size_t bytes = StrEncodeUTF8(text.GetString(), length, utf8.data(), utf8.size());
    // A result that reaches the buffer size is treated as a failure, and nothing is sent.
    if (bytes >= utf8.size())
        return 0;
    // No newline is appended here, although ReadIS on a reading side stops only at one.
    Send(utf8.data(), static_cast<ULONG>(bytes));
    return static_cast<int>(bytes);
}
