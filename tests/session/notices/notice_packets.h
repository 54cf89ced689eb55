// Builders of the host's notice and list packets for the session tests: message boxes
// (126), on-the-fly items (127), monitor lists (113, 125) and terminal sessions (110).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "../support/channel_wire.h"
#include "session/task/rc_packet.h"

namespace session_test {

// UTF-16LE units of an ASCII text, no zero unit.
inline std::string Utf16Bytes(const std::string& text)
{
    std::string bytes;
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// UTF-16LE units of any text (a character beyond the BMP as its pair), no zero unit.
inline std::string Utf16Units(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Packet 126: the id, the text's byte length, the four buttons' values and label byte
// lengths, then the string bytes as given.
inline std::string MsgBoxPacket(DWORD id, DWORD textBytes, std::array<DWORD, 4> values, std::array<DWORD, 4> labelBytes,
                                const std::string& strings)
{
    std::string body = U32(id) + U32(textBytes);
    for (int i = 0; i < 4; ++i)
        body += U32(values[i]) + U32(labelBytes[i]);
    return PacketOf(kPacketRCMSGBOX, body + strings);
}

// Packet 127: id, ticked, changeable, an unread field, the label bytes.
inline std::string OnTheFlyPacket(DWORD id, DWORD ticked, DWORD changeable, const std::string& label)
{
    return PacketOf(kPacketONTHEFLYITEM, U32(id) + U32(ticked) + U32(changeable) + U32(0) + label);
}

struct Monitor {
    long long id;
    std::string name;   // ASCII
    std::string units = "";  // UTF-16LE units in place of the name, when not empty
};

inline std::string MonitorName(const Monitor& monitor)
{
    std::string bytes = monitor.units.empty() ? Utf16Bytes(monitor.name) : monitor.units;
    bytes.resize(256, '\0');
    return bytes;
}

// Packet 113 (32-bit ids) or, extended, 125 (64-bit ids); count overrides the number of
// records announced.
inline std::string MonitorsPacket(bool extended, long long shown, const std::vector<Monitor>& monitors,
                                  long long count = -1)
{
    const DWORD announced = static_cast<DWORD>(count < 0 ? monitors.size() : count);
    std::string body;
    if (extended)
        body = U64(static_cast<ULONGLONG>(shown)) + U32(announced) + U32(0);
    else
        body = U32(static_cast<DWORD>(shown)) + U32(announced);
    for (const Monitor& monitor : monitors) {
        if (extended)
            body += U64(static_cast<ULONGLONG>(monitor.id));
        else
            body += U32(0xABCD) + U32(static_cast<DWORD>(monitor.id));
        body += MonitorName(monitor);
    }
    return PacketOf(extended ? kPacketMONITORS_EX : kPacketMONITORS, body);
}

struct TerminalSession {
    DWORD id;
    std::string user;  // ASCII, or UTF-16LE units with userUtf16
    DWORD state;
    int userUnits = -1;  // the length field; -1: the user's length in units
    bool userUtf16 = false;
};

inline std::string SessionName(const std::string& name, int units, bool utf16 = false)
{
    const std::string text = utf16 ? name : Utf16Bytes(name);
    const DWORD length = static_cast<DWORD>(units < 0 ? text.size() / 2 : units);
    std::string bytes = std::string(1, static_cast<char>(length)) + std::string(1, static_cast<char>(length >> 8)) +
                        text;
    bytes.resize(2 + 128, '\0');
    return bytes;
}

// Packet 110; count overrides the number of records announced.
inline std::string SessionsPacket(DWORD consoleId, DWORD shownId, const std::vector<TerminalSession>& sessions,
                                  long long count = -1)
{
    std::string body = U32(static_cast<DWORD>(count < 0 ? sessions.size() : count)) + U32(consoleId) + U32(shownId);
    for (const TerminalSession& session : sessions)
        body += U32(session.id) + SessionName(session.user, session.userUnits, session.userUtf16) +
                SessionName("second", -1) +
                U32(session.state);
    return PacketOf(kPacketWTSINFO, body);
}

}  // namespace session_test
