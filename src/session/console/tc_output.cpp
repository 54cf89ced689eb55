/*
 * Encodes the client's console commands as big-endian byte records and writes them to the output
 * stream, one write per command except clipboard text, which takes two. Helpers store 16- and
 * 32-bit values high byte first, and key events fold left and right modifier keys before sending.
 */
#include "session/console/tc_output.h"

#include <string>

#include "base/utf8_text.h"
#include "session/task/rc_task.h"
#include "transport/kmc_streams.h"

namespace {

void PutBe16(unsigned char* at, unsigned value)
{
    // High byte first: 0x1234 is stored as 0x12, 0x34; higher bits of value are dropped.
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

void PutBe32(unsigned char* at, unsigned value)
{
    PutBe16(at, value >> 16);
    PutBe16(at + 2, value);
}

// Left and right modifier keys are sent as the plain ones.
unsigned FoldModifier(unsigned vk)
{
    switch (vk) {
    // 160 and 161 become 16, 162 and 163 become 17, 164 and 165 become 18.
    case 160: case 161: return 16;
    case 162: case 163: return 17;
    case 164: case 165: return 18;
    default: return vk;
    }
}

}  // namespace

void CTCOutput::SendKeyEvent(unsigned char command, unsigned, unsigned virtualKey, wchar_t character)
{
    unsigned char bytes[7] = {command};
    PutBe32(bytes + 1, FoldModifier(virtualKey));
    // Only the character's low 16 bits fit the operand.
    PutBe16(bytes + 5, static_cast<unsigned>(character) & 0xFFFF);
    m_pStream->Write(bytes, sizeof bytes);
}

void CTCOutput::SendMouseEvent(int command, int x, int y)
{
    unsigned char bytes[6] = {static_cast<unsigned char>(command)};
    PutBe16(bytes + 1, static_cast<unsigned>(x));
    PutBe16(bytes + 3, static_cast<unsigned>(y));
    // Left and middle pressed give 1 | 4 = 5.
    bytes[5] = static_cast<unsigned char>((m_nLeftButton ? 1 : 0) | (m_nRightButton ? 2 : 0) | (m_nMiddleButton ? 4 : 0));
    m_pStream->Write(bytes, sizeof bytes);
}

void CTCOutput::ClipboardCopy(Toolkit::Rect cells)
{
    unsigned char bytes[9] = {6};
    PutBe16(bytes + 1, static_cast<unsigned>(cells.left));
    PutBe16(bytes + 3, static_cast<unsigned>(cells.top));
    // The rectangle's exclusive right and bottom are sent as the last cell included: {0, 0, 80,
    // 25} sends 79 and 24.
    PutBe16(bytes + 5, static_cast<unsigned>(cells.right - 1));
    PutBe16(bytes + 7, static_cast<unsigned>(cells.bottom - 1));
    m_pStream->Write(bytes, sizeof bytes);
}

void CTCOutput::ClipboardPaste()
{
    m_pStream->Write(static_cast<unsigned char>(7));
}

void CTCOutput::ClipboardDlgSend(CString& text)
{
    std::string utf8 = km::EncodeUtf8(std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())));
    unsigned char head[5] = {9};
    PutBe32(head + 1, static_cast<unsigned>(utf8.size()));
    // The header carries the UTF-8 byte count, not the character count, and the bytes follow in a
    // separate write.
    m_pStream->Write(head, sizeof head);
    m_pStream->Write(reinterpret_cast<unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

void CTCOutput::RequestClipboard()
{
    m_pStream->Write(static_cast<unsigned char>(8));
}

void CTCOutput::SendUpdateAck()
{
    // The acknowledgement byte is written only when the task reports IsV5.
    if (m_pTask->IsV5())
        m_pStream->Write(static_cast<unsigned char>(11));
}

void CTCOutput::Reset()
{
    m_pStream->Clear();
}
