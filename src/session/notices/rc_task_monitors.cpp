// CRCTask: the host's monitor lists (113 with 32-bit ids, 125 with 64-bit ones) and its
// terminal-server sessions (110), which become entries of the toolbar's lists.
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "session/notices/host_lists_handover.h"
#include "session/task/packet_text.h"
#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"
#include "toolkit/log.h"
#include "transport/kmc_context.h"

namespace {

// Each record is 264 bytes: the id (64 bits at 0, or 32 bits at 4), then the name at 8 as 256
// bytes, which is 128 UTF-16 units of two bytes each.
constexpr uint64_t kMonitorRecordSize = 264;
constexpr uint64_t kMonitorNameBytes = 256;
constexpr size_t kMonitorNameUnits = 128;
// More than any host has: a count above it is refused before anything is allocated.
constexpr DWORD kMaxMonitors = 256;

// Each session record is 268 bytes: the id at 0, the user name's unit count at 4 with the name
// from 6, a second unit count at 134, and the connection state at 264.
constexpr uint64_t kSessionRecordSize = 268;
constexpr DWORD kMaxSessions = 4096;
// 63 units starting at byte 6 end at byte 132, before the second count at 134.
constexpr DWORD kMaxSessionNameUnits = 63;
// The header holds the record count at 8, the console session id at 12 and the shown session id at
// 16; records begin at 20.
constexpr uint64_t kSessionsHeaderSize = 20;

constexpr int kMsgNoUser = 153;
constexpr int kMsgPhysicalConsole = 478;
// The texts of connection states 0 to 5.
constexpr int kMsgSessionStates[] = {275, 26, 403, 124, 216, 339};

}  // namespace

// Returns false on a short header or a refused count; otherwise either moves the check marks of
// the saved list or replaces the saved list, and hands the result to the toolbar's lists.
bool CRCTask::HandleMonitorList(CChanRecvBuffer* buffer, bool extended)
{
    const size_t total = HeldPacketLength(buffer);
    // The shown monitor's id is at 8 in both forms; the count is at 12 in the 16-byte header and
    // at 16 in the 24-byte one.
    const uint64_t header = extended ? 24 : 16;
    if (total < header)
        return false;
    const unsigned char* packet = buffer->data();
    const DWORD count = GetU32(packet + (extended ? 16 : 12));
    // The record size is 64-bit, so the product cannot wrap: 256 monitors need 24 + 256 * 264 =
    // 67608 bytes in an extended packet.
    if (count > kMaxMonitors || total < header + count * kMonitorRecordSize) {
        TK_LOG("monitor list of %u bytes with %u monitors refused\n", static_cast<unsigned>(total), count);
        return false;
    }
    // The packet's 32-bit ids widen with their sign.
    const LONGLONG shown = extended ? static_cast<LONGLONG>(GetU64(packet + 8))
                                    : static_cast<LONGLONG>(static_cast<int32_t>(GetU32(packet + 8)));
    const unsigned char* records = packet + header;
    // An extended record's id is the 64 bits at its start; a plain record's id is the 32 bits at
    // offset 4, sign-extended.
    auto idOf = [&](DWORD i) {
        const unsigned char* record = records + i * kMonitorRecordSize;
        return extended ? static_cast<LONGLONG>(GetU64(record))
                        : static_cast<LONGLONG>(static_cast<int32_t>(GetU32(record + 4)));
    };
    auto nameOf = [&](DWORD i) { return records + i * kMonitorRecordSize + 8; };

    // A first list, or one with a different count, goes straight to the replacing branch.
    bool same = m_pMonitors && m_nMonitors == count;
    for (DWORD i = 0; same && i < count; ++i) {
        const MonitorRecord& saved = m_pMonitors[i];
        // A 32-bit id matches the low half of the saved one.
        const bool idEqual = extended ? idOf(i) == saved.id
                                      : static_cast<DWORD>(idOf(i)) == static_cast<DWORD>(saved.id);
        // Names are compared as all 256 raw bytes, so bytes after a name's terminating zero also
        // count as a change.
        same = idEqual && std::memcmp(nameOf(i), saved.name, kMonitorNameBytes) == 0;
    }
    if (same) {
        // The same list: only a new shown monitor moves the check marks.
        if (shown != m_llShownMonitor) {
            std::vector<HostListsHandover::Monitor> monitors(count);
            for (DWORD i = 0; i < count; ++i) {
                // The handed id stays the saved one, while the check mark compares this packet's
                // id with this packet's shown id.
                monitors[i].id = m_pMonitors[i].id;
                monitors[i].shown = idOf(i) == shown;
            }
            // HandMonitors gets false here and true where the list is replaced.
            m_pHostLists->HandMonitors(std::move(monitors), false);
        }
    } else {
        // An empty list still allocates one record, so the pointer is set and a later empty list
        // compares as the same.
        m_pMonitors.reset(new MonitorRecord[count > 0 ? count : 1]);
        m_nMonitors = count;
        std::vector<HostListsHandover::Monitor> monitors(count);
        for (DWORD i = 0; i < count; ++i) {
            MonitorRecord& saved = m_pMonitors[i];
            saved.id = idOf(i);
            std::memcpy(saved.name, nameOf(i), kMonitorNameBytes);
            // The raw name is kept in the saved record for the next comparison; only the handover
            // entry gets the converted text.
            Utf16UnitsToCString(saved.name, kMonitorNameUnits, monitors[i].name);
            monitors[i].id = saved.id;
            monitors[i].shown = saved.id == shown;
        }
        m_pHostLists->HandMonitors(std::move(monitors), true);
    }
    // Stored on both branches, so the next packet's shown id is compared with this one.
    m_llShownMonitor = shown;
    return true;
}

int CRCTask::PacketHandlerMONITORS(CChanRecvBuffer* buffer)
{
    return HandleMonitorList(buffer, false) ? 1 : 0;
}

int CRCTask::PacketHandlerMONITORS_EX(CChanRecvBuffer* buffer)
{
    return HandleMonitorList(buffer, true) ? 1 : 0;
}

int CRCTask::PacketHandlerWTSINFO(CChanRecvBuffer* buffer)
{
    // Whatever follows, the toolbar's list is replaced: by nothing when the packet is
    // short, by the entries before a bad record when one is.
    std::vector<HostListsHandover::Session> sessions;
    const int result = ReadSessionList(buffer, sessions);
    m_pHostLists->HandSessions(std::move(sessions));
    return result;
}

// Returns 1 once every record is read, and 0 on a short header, a refused count or an over-long
// name; entries appended before a bad record stay in `sessions`.
int CRCTask::ReadSessionList(CChanRecvBuffer* buffer, std::vector<HostListsHandover::Session>& sessions)
{
    const size_t total = HeldPacketLength(buffer);
    if (total < kSessionsHeaderSize)
        return 0;
    const unsigned char* packet = buffer->data();
    const DWORD count = GetU32(packet + 8);
    // The record size is 64-bit, so the product cannot wrap.
    if (count > kMaxSessions || total < kSessionsHeaderSize + count * kSessionRecordSize) {
        TK_LOG("session list of %u bytes with %u sessions refused\n", static_cast<unsigned>(total), count);
        return 0;
    }
    const DWORD consoleId = GetU32(packet + 12);
    const DWORD shownId = GetU32(packet + 16);
    CKMContext* context = Context();
    for (DWORD i = 0; i < count; ++i) {
        const unsigned char* record = packet + kSessionsHeaderSize + i * kSessionRecordSize;
        const DWORD id = GetU32(record);
        const DWORD state = GetU32(record + 264);
        // States 0 to 5 pick a message; any other value gives "Unknown".
        const CString stateText = state < std::size(kMsgSessionStates) ? context->GetMsg(kMsgSessionStates[state])
                                                                       : CString(L"Unknown");
        // Each unit count is a little-endian 16-bit value.
        const DWORD userUnits = record[4] | record[5] << 8;
        // The second count is only checked against the limit; the bytes it counts are not read.
        const DWORD secondUnits = record[134] | record[135] << 8;
        if (userUnits > kMaxSessionNameUnits || secondUnits > kMaxSessionNameUnits) {
            TK_LOG("session record %u has a name of %u units\n", i, userUnits > secondUnits ? userUnits : secondUnits);
            return 0;
        }
        CString user;
        Utf16UnitsToCString(record + 6, userUnits, user);
        // An empty name, or a name that is only a backslash, shows the no-user message.
        if (user.IsEmpty() || user == L"\\")
            user = context->GetMsg(kMsgNoUser);
        HostListsHandover::Session& session = sessions.emplace_back();
        // For id 2 with user "ann" the text is "2 - ann - " followed by the state text; when the
        // id equals the console id, the console message goes between them, after the Format's
        // trailing space and one more space.
        session.text.Format(L"%d - ", static_cast<int>(id));
        if (id == consoleId)
            session.text += L" " + context->GetMsg(kMsgPhysicalConsole) + L" - ";
        session.text += user + L" - " + stateText;
        session.id = static_cast<LONG>(id);
        session.shown = id == shownId;
    }
    return 1;
}
