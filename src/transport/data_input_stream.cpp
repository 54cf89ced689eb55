/*
 * Every read goes through Take, which checks the count against the unread length, copies the bytes
 * out and moves the rest of the block to its front. A read therefore costs time in proportion to
 * the bytes left. Underflow goes through RecordUnderflow with one of two fixed texts. ReadIS finds
 * its own line end and consumes bytes only once a line feed is present.
 */
#include "transport/data_input_stream.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/kmc_exception.h"
#include "platform/text/number_text.h"
#include "platform/text/str_encode.h"

namespace {

const wchar_t kEmptyText[] = L"Can't read from buffer. Buffer is empty.";
const wchar_t kShortText[] = L"Can't read from buffer. Buffer does not contain enough data.";

// Hands a new exception with the given text to CKMCException::SetException, the calling thread's
// pending-error slot.
void RecordUnderflow(const wchar_t* text)
{
    CKMCException::SetException(new CKMCException(CString(text)));
}

}  // namespace

CKMCDataInputStream::CKMCDataInputStream(unsigned char* buffer, int length)
{
    InitBuffer(buffer, length);
}

CKMCDataInputStream::CKMCDataInputStream() = default;

CKMCDataInputStream& CKMCDataInputStream::InitBuffer(unsigned char* buffer, int length)
{
    m_pBuffer = buffer;
    // A null block or a non-positive length leaves the stream empty, so every later read
    // underflows.
    m_nLength = buffer && length > 0 ? length : 0;
    return *this;
}

bool CKMCDataInputStream::Take(unsigned char* out, int count)
{
    // A negative count is treated as underflow too, and nothing is copied or consumed.
    if (count < 0 || count > m_nLength) {
        RecordUnderflow(kShortText);
        return false;
    }
    if (count == 0)
        return true;
    if (out)
        std::memcpy(out, m_pBuffer, static_cast<size_t>(count));
    // The block must keep starting at the first unread byte (callers may look at it).
    std::memmove(m_pBuffer, m_pBuffer + count, static_cast<size_t>(m_nLength - count));
    m_nLength -= count;
    return true;
}

unsigned char CKMCDataInputStream::Read()
{
    if (m_nLength < 1) {
        RecordUnderflow(kEmptyText);
        // 255 is also a valid byte, so only the pending error tells an underflow apart.
        return 255;
    }
    unsigned char byte = 0;
    Take(&byte, 1);
    return byte;
}

int CKMCDataInputStream::Read(unsigned char* buffer, int length)
{
    if (!buffer && length > 0) {
        RecordUnderflow(kShortText);
        return -1;
    }
    return Take(buffer, length) ? length : -1;
}

int CKMCDataInputStream::Read(unsigned char* buffer, int offset, int length)
{
    if (offset < 0 || (!buffer && length > 0)) {
        RecordUnderflow(kShortText);
        return -1;
    }
    // The offset only matters when bytes are copied; a zero length reads nothing and succeeds.
    return Take(length > 0 ? buffer + offset : nullptr, length) ? length : -1;
}

int CKMCDataInputStream::ReadInt()
{
    unsigned char bytes[4];
    if (!Take(bytes, 4))
        return -1;
    // Bytes 00 00 01 02 give 258, but FF FF FF FF gives -1, the same value as an underflow.
    return static_cast<int>(static_cast<uint32_t>(BigEndianValue(bytes, 4)));
}

short CKMCDataInputStream::ReadShort()
{
    unsigned char bytes[2];
    if (!Take(bytes, 2))
        return -1;
    return static_cast<short>(static_cast<uint16_t>(BigEndianValue(bytes, 2)));
}

LONGLONG CKMCDataInputStream::ReadLong()
{
    unsigned char bytes[8];
    if (!Take(bytes, 8))
        return -1;
    return static_cast<LONGLONG>(BigEndianValue(bytes, 8));
}

CString CKMCDataInputStream::ReadIS()
{
    const void* end = m_nLength > 0 ? std::memchr(m_pBuffer, '\n', static_cast<size_t>(m_nLength)) : nullptr;
    if (!end)
        return CString();
    const int lineBytes = static_cast<int>(static_cast<const unsigned char*>(end) - m_pBuffer);
    const void* nul = std::memchr(m_pBuffer, 0, static_cast<size_t>(lineBytes));
    // Bytes from a NUL up to the line feed are dropped: "12\0x\n" yields "12" and still consumes
    // all five bytes.
    const size_t textBytes =
        nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - m_pBuffer) : static_cast<size_t>(lineBytes);
    CString text;
    if (textBytes > 0) {
        // At most one character per byte.
        std::vector<wchar_t> decoded(textBytes + 1);
        size_t length = 0;
        StrDecodeUTF8(reinterpret_cast<const char*>(m_pBuffer), textBytes, decoded.data(), decoded.size(), &length);
        text = CString(decoded.data(), static_cast<int>(length));
    }
    // The line and its line feed are consumed only after decoding, because Take moves the block
    // over the bytes just read.
    Take(nullptr, lineBytes + 1);
    return text;
}

int CKMCDataInputStream::ReadISI()
{
    // A line "42" gives 42; an empty or non-numeric line gives 0, which cannot be told apart from
    // a line "0".
    return _wtoi(ReadIS());
}
