/*
 * Decodes one console packet's command stream and turns it into calls on the text-console
 * renderer. ProcessInput reads each command byte and hands it to a handler. The handler reads its
 * operands and returns whether the packet may go on. A compressed block is inflated into
 * m_inflated and read as a nested stream until the end marker appended to it switches reading back
 * to the packet. Failed reads are detected through the recorded exception, which ProcessInput
 * clears before and after the loop; m_data and m_inflated are fixed working buffers shared by the
 * handlers.
 */
#include "session/console/tc_input.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "base/kmc_exception.h"
#include "base/utf8_text.h"
#include "session/task/rc_task.h"
#include "session/console/tc_image_renderer.h"
#include "toolkit/log.h"
#include "transport/data_input_stream.h"

namespace {

constexpr unsigned char kEndOfBlock = 127;
constexpr unsigned char kEnd = 255;

}  // namespace

CTCInput::CTCInput(CRCTask* task)
    : m_pTask(task), m_data(kWorkBufferSize, 0), m_inflated(kWorkBufferSize + 1, 0)
{
}

CTCInput::~CTCInput() = default;

bool CTCInput::ReadFailed()
{
    return CKMCException::GetException() != nullptr;
}

void CTCInput::ProcessInput(CKMCDataInputStream* in, CTCImageRenderer* renderer)
{
    m_pRenderer = renderer;
    // Reads are judged by the error they record: start from none.
    CKMCException::ClearException();
    std::unique_ptr<CKMCDataInputStream> block;
    CKMCDataInputStream* current = in;
    // A packet may hold any number of commands (each resize makes a new picture): once
    // the session is being ended, the rest are not decoded.
    for (bool go = in != nullptr; go && !(m_pTask && m_pTask->IsDecodingStopped());) {
        // 255 is tested before the seven-bit mask, since masked it would select 127; 0x82 masks to
        // 2, a content command with its completion bit set.
        const unsigned char command = current->Read();
        if (ReadFailed() || command == kEnd)
            break;
        switch (command & 0x7F) {
        case 1: go = Resize(current); break;
        case 2: go = Content(current, command); break;
        case 3: go = Cursor(current); break;
        case 4:
        case 7: break;
        case 5:
            // A block inside a block replaces it.
            block = Unzip(current);
            current = block.get();
            // When Unzip fails, current is null too, and go being false ends the loop before it is
            // read from.
            go = block != nullptr;
            break;
        case 6: go = Clipboard(current); break;
        case 8:
            Term(current);
            go = false;
            break;
        case kEndOfBlock:
            // At the end of an inflated block this frees its stream and returns to the packet; met
            // in the packet itself, it changes nothing.
            block.reset();
            current = in;
            break;
        default: go = false; break;
        }
    }
    CKMCException::ClearException();
}

bool CTCInput::Resize(CKMCDataInputStream* in)
{
    const int columns = in->ReadShort();
    const int rows = in->ReadShort();
    // Only a failed read ends the packet; a rejected size returns true so later commands are still
    // decoded.
    if (ReadFailed())
        return false;
    // For example 1 x 1, 0 x 1 and 1 x 0 are ignored here, 600 x 25 by the range test, while 80 x
    // 25 resizes.
    const bool unitOrNone = (columns == 0 || columns == 1) && (rows == 0 || rows == 1);
    if (unitOrNone || columns < 1 || columns > CTCImageRenderer::kMaxColumns || rows < 1 ||
        rows > CTCImageRenderer::kMaxRows)
        return true;
    if (m_pRenderer)
        m_pRenderer->SetConsoleSize(columns, rows);
    return true;
}

bool CTCInput::Content(CKMCDataInputStream* in, int commandByte)
{
    const int attribute = in->Read();
    const int column = in->ReadShort();
    const int row = in->ReadShort();
    const int length = in->ReadShort();
    if (ReadFailed() || length < 0)
        return false;
    if (in->Read(m_data.data(), length) != length || ReadFailed())
        return false;
    if (!m_pRenderer)
        return true;
    m_pRenderer->Update(column, row, attribute, m_data.data(), length);
    // With the completion bit, the changed cells become a pixel rectangle: cells {2, 3, 5, 4}
    // become {16, 48, 40, 64}, and a right edge of 100 on an 80-column console is clamped to 640.
    if (commandByte & 0x80) {
        m_pTask->ConsoleUpdating(0);
        // The changed cells (those drawn past the console's edges count for nothing) in
        // pixels.
        const Toolkit::Rect cells = m_pRenderer->GetChangedRect();
        const int columns = m_pRenderer->GetColumns(), rows = m_pRenderer->GetRows();
        const Toolkit::Rect changed{std::clamp(cells.left, 0, columns) * CTCImageRenderer::kCellWidth,
                                    std::clamp(cells.top, 0, rows) * CTCImageRenderer::kCellHeight,
                                    std::clamp(cells.right, 0, columns) * CTCImageRenderer::kCellWidth,
                                    std::clamp(cells.bottom, 0, rows) * CTCImageRenderer::kCellHeight};
        m_pRenderer->Invalidate(&changed);
    }
    return true;
}

bool CTCInput::Cursor(CKMCDataInputStream* in)
{
    const int column = in->ReadShort();
    const int row = in->ReadShort();
    const unsigned char shape = in->Read();
    const unsigned char colour = in->Read();
    if (ReadFailed())
        return false;
    if (m_pRenderer)
        m_pRenderer->ChangeCursor(column, row, shape >> 7, shape & 0x7F, colour);
    return true;
}

std::unique_ptr<CKMCDataInputStream> CTCInput::Unzip(CKMCDataInputStream* in)
{
    const int length = in->ReadShort();
    if (ReadFailed() || length < 0)
        return nullptr;
    if (in->Read(m_data.data(), length) != length || ReadFailed())
        return nullptr;
    // Capacity one below the buffer keeps the marker index at most 65535, inside m_inflated's
    // 65537 bytes.
    uLongf inflated = kWorkBufferSize - 1;
    if (uncompress(m_inflated.data(), &inflated, m_data.data(), static_cast<uLong>(length)) != Z_OK) {
        CKMCException::SetException(new CKMCException(CString(L"Decompression error occured.")));
        return nullptr;
    }
    // The marker after the block's commands returns reading to the packet.
    m_inflated[inflated] = kEndOfBlock;
    // The stream's length counts the marker, so its last command is always 127.
    return std::make_unique<CKMCDataInputStream>(m_inflated.data(), static_cast<int>(inflated) + 1);
}

bool CTCInput::Clipboard(CKMCDataInputStream* in)
{
    const unsigned int word = static_cast<unsigned int>(in->ReadInt());
    if (ReadFailed())
        return false;
    const bool compressed = word & 0x80000000u;
    const int size = static_cast<int>(word & 0x7FFFFFFFu);
    // Past the stream's length the text cannot be read whole, and the commands after it cannot be
    // found.
    if (size > in->GetLength()) {
        // The text is not all there: nothing after it can be read either.
        TK_LOG("console clipboard of %d bytes past the packet's %d: dropped\n", size, in->GetLength());
        return false;
    }
    if (size > kMaxClipboardBytes) {
        TK_LOG("console clipboard of %d bytes: dropped\n", size);
        // Too large text is read through in buffer-sized chunks so the stream stays aligned for
        // the next command: 100000 bytes go as 65536 then 34464.
        for (int left = size; left > 0;) {
            const int chunk = left < kWorkBufferSize ? left : kWorkBufferSize;
            if (in->Read(m_data.data(), chunk) != chunk || ReadFailed())
                return false;
            left -= chunk;
        }
        return true;
    }
    std::vector<unsigned char> text(static_cast<size_t>(size));
    if (in->Read(text.data(), size) != size || ReadFailed())
        return false;
    if (compressed) {
        std::vector<unsigned char> inflated(kMaxClipboardBytes);
        uLongf produced = inflated.size();
        if (uncompress(inflated.data(), &produced, text.data(), static_cast<uLong>(size)) != Z_OK || produced < 4) {
            TK_LOG("Decompression error. Exiting\n");
            // A block that does not inflate drops only the clipboard; returning true keeps the
            // packet going.
            return true;
        }
        // The inflated text begins with its length as a big-endian 32-bit value, so four bytes are
        // needed before it.
        const unsigned long textLength = static_cast<unsigned long>(inflated[0]) << 24 | inflated[1] << 16 |
                                         inflated[2] << 8 | inflated[3];
        if (textLength > produced - 4) {
            TK_LOG("console clipboard text of %lu bytes in %lu: dropped\n", textLength, produced - 4);
            return true;
        }
    }
    // The console's clipboard text does not reach the local clipboard.
    return true;
}

void CTCInput::Term(CKMCDataInputStream* in)
{
    const int length = in->ReadShort();
    if (ReadFailed() || length < 0)
        return;
    std::string text(static_cast<size_t>(length), '\0');
    if (in->Read(reinterpret_cast<unsigned char*>(text.data()), length) != length || ReadFailed())
        return;
    // Recorded as the packet's error, which its end clears: the text is not shown.
    CKMCException::SetException(new CKMCException(CString(km::DecodeUtf8(text).c_str())));
}

void CTCInput::Timer()
{
    if (!m_pRenderer)
        return;
    // Each tick passes the current phase to ShowCursor and stores its opposite: phase 0 removes or
    // draws per ShowCursor(0), and the next tick uses 1.
    const int phase = m_pRenderer->GetBlinkPhase();
    m_pRenderer->ShowCursor(phase);
    m_pRenderer->SetBlinkPhase(!phase);
}
