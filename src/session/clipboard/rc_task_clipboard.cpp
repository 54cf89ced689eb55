// CRCTask: the clipboard kept in step with the host's. Local changes reach
// AutoSendClipboard on the GUI thread (the controller observes the clipboard) and go out
// once the host has asked for them (304), unless they equal the last one sent; the
// host's texts come in 203 packets on the session thread and go to the local clipboard.
// The change that a host text causes locally is hidden by the toolkit's clipboard
// itself, so every copy the user makes afterwards is read and sent.
//
// Clipboard text is the user's data: only sizes are logged.
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "session/clipboard/clipboard_packet.h"
#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"
#include "session/session_controller.h"
#include "session/channels/vchannel.h"
#include "toolkit/clipboard.h"
#include "toolkit/log.h"

namespace {

// The local formats asked for, in priority order; only 13 is answered here.
const DWORD kClipboardFormats[] = {13, 12, 11, 8, 6, 1};

}  // namespace

bool CRCTask::GetClipboard(ClipboardData& data)
{
    if (!m_bClipboardOn)
        return false;
    const DWORD limit = m_dwHostClipboardMax;
    const std::weak_ptr<const bool> alive = m_pAlive;
    // From here until the session is seen to stand, only locals: each step below may run
    // the GUI loop, where the browser may end the session.
    std::unique_ptr<CClipboard> clipboard(CClipboard::TryAcquire(1.0));
    if (!clipboard)
        return false;
    const DWORD format = clipboard->GetPriorityClipboardFormat(kClipboardFormats, 6);
    if (format == 0)
        return false;
    std::unique_ptr<CClipboard::IClipboardData> handle(clipboard->GetClipboardData(format));
    if (!handle)
        return false;
    // The host's maximum holds for the text as the clipboard gives it, before any
    // conversion or compression; no text has size 0.
    const size_t size = handle->GetSize();
    if (size == 0 || size > limit)
        return false;
    data.bytes.assign(size, 0);
    handle->CopyTo(data.bytes.data(), size);
    if (alive.expired())
        return false;
    data.format = format;
    if (format == kClipboardFormatUnicodeText && Parameters().m_nIs9x == 1) {
        std::vector<unsigned char> utf8;
        if (!ClipboardTextToUtf8(data.bytes.data(), data.bytes.size(), utf8))
            return false;
        data.bytes = std::move(utf8);
        data.format = kClipboardFormatText;
    }
    return CompressClipboardData(data);
}

void CRCTask::AutoSendClipboard()
{
    if (!m_bAutoClipboard || !m_bHostWantsClipboard)
        return;
    ClipboardData data;
    if (!GetClipboard(data))
        return;
    // The digest covers the header without type and length, and the data.
    std::vector<unsigned char> packet(kClipboardHeaderSize + data.bytes.size());
    PutClipboardHeader(packet.data(), 0, 0, data);
    std::copy(data.bytes.begin(), data.bytes.end(), packet.begin() + kClipboardHeaderSize);
    std::array<unsigned char, 16> digest{};
    unsigned int digestLength = 0;
    if (EVP_Digest(packet.data(), packet.size(), digest.data(), &digestLength, EVP_md5(), nullptr) != 1)
        return;
    if (m_lastClipboardMD5 == digest)
        return;
    m_lastClipboardMD5 = digest;
    PutClipboardHeader(packet.data(), kPacketAUTOCLIPBOARD, static_cast<DWORD>(packet.size()), data);
    if (!ChannelSend(kVChannelTagCLIP, packet.data(), static_cast<DWORD>(packet.size())))
        TK_LOG("clipboard of %zu bytes not sent\n", data.bytes.size());
    else
        TK_LOG("clipboard of %zu bytes on its way to the host\n", data.bytes.size());
}

int CRCTask::SetClipboard(DWORD format, int compressed, DWORD size, DWORD uncompressedSize, const unsigned char* data)
{
    if (uncompressedSize > kClipboardOfferBytes) {
        // More than the client offered: not applied, nothing allocated for it.
        TK_LOG("host clipboard of %u bytes (%u carried) above %u, not applied\n", uncompressedSize, size,
               kClipboardOfferBytes);
        return 1;
    }
    ClipboardPacket packet;
    packet.format = format;
    packet.compressed = compressed;
    packet.carried = size;
    packet.uncompressedSize = uncompressedSize;
    packet.data = data;
    std::vector<unsigned char> text;
    if (!ClipboardPacketData(packet, text))
        return 0;
    std::unique_ptr<CClipboard> clipboard(CClipboard::TryAcquire(1.0));
    if (!clipboard || !m_bClipboardOn)
        return 1;
    {
        // Kill cancels a hand-over that waits for the GUI thread.
        std::lock_guard<std::mutex> hold(m_hostClipboardLock);
        if (m_bKilled)
            return 1;
        m_pHostClipboard = clipboard.get();
    }
    clipboard->EmptyClipboard();
    clipboard->PutData(format, text.size(), text.data());
    std::lock_guard<std::mutex> hold(m_hostClipboardLock);
    m_pHostClipboard = nullptr;
    return 1;
}

int CRCTask::PacketHandlerAUTOCLIPBOARD(CChanRecvBuffer* buffer)
{
    ClipboardPacket packet;
    if (!ParseClipboardPacket(buffer->data(), buffer->size(), packet)) {
        TK_LOG("clipboard packet of %u bytes is malformed\n", GetU32(buffer->data() + 4));
        return 0;
    }
    if (!m_bAutoClipboard)
        return 1;
    return SetClipboard(packet.format, packet.compressed, packet.carried, packet.uncompressedSize, packet.data);
}

int CRCTask::PacketHandlerWANTAUTOCLIPBOARD(CChanRecvBuffer* buffer)
{
    DWORD largest = 0;
    if (!ParseWantClipboardPacket(buffer->data(), buffer->size(), largest))
        return 0;
    m_dwHostClipboardMax = largest;
    m_bHostWantsClipboard = 1;
    return 1;
}

void CRCTask::CancelHostClipboard()
{
    std::lock_guard<std::mutex> hold(m_hostClipboardLock);
    if (m_pHostClipboard)
        m_pHostClipboard->CancelPut();
}

void CRCTask::ClearHostWantsClipboard()
{
    m_bHostWantsClipboard = 0;
}
