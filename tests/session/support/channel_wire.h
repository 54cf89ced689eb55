// The host's end of a session connection in tests: a CKMCSocket (no SSL) over one end
// of a loopback TCP pair, and the channel frames and control messages the test writes
// to, and reads from, the other end.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "../../transport/loopback.h"
#include "platform/system/win_types.h"
#include "session/channels/vchannel.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"

namespace session_test {

inline std::string U32(DWORD value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

inline std::string U64(ULONGLONG value)
{
    return U32(static_cast<DWORD>(value)) + U32(static_cast<DWORD>(value >> 32));
}

// A packet of the type with the body and its true length.
inline std::string PacketOf(DWORD type, const std::string& body)
{
    return U32(type) + U32(static_cast<DWORD>(8 + body.size())) + body;
}

inline DWORD ReadU32(const std::string& bytes, size_t at)
{
    DWORD value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A frame with the length of its data.
inline std::string Frame(DWORD tag, const std::string& data)
{
    return U32(tag) + U32(static_cast<DWORD>(data.size())) + data;
}

// A control message with the given length field (the header's 8 bytes included).
inline std::string Control(DWORD type, DWORD length, const std::string& body = "")
{
    return U32(type) + U32(length) + body;
}

inline std::string BandwidthReport(ULONGLONG bytes, ULONGLONG time, ULONGLONG unitsPerSecond)
{
    return Control(kVChannelBandwidth, 32, U64(bytes) + U64(time) + U64(unitsPerSecond));
}

// n bytes of a pattern that shows where a byte belongs.
inline std::string Pattern(size_t n, unsigned seed = 0)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 17 + i / 251) & 0xFF);
    return bytes;
}

struct WireFrame {
    DWORD tag = 0;
    std::string data;
};

// The next frame from the client; false when none came (within a transfer's bound).
inline bool ReadFrame(int fd, WireFrame& frame)
{
    const std::string header = transport_test::PeerRead(fd, 8);
    if (header.size() != 8)
        return false;
    frame.tag = ReadU32(header, 0);
    const DWORD length = ReadU32(header, 4);
    if (length > kVChannelMaxFrameData)
        return false;
    frame.data = transport_test::PeerRead(fd, length);
    return frame.data.size() == length;
}

// Frames until their data adds up to total bytes (or no more come).
inline std::vector<WireFrame> ReadFramesTotalling(int fd, size_t total)
{
    std::vector<WireFrame> frames;
    size_t seen = 0;
    WireFrame frame;
    while (seen < total && ReadFrame(fd, frame)) {
        seen += frame.data.size();
        frames.push_back(frame);
    }
    return frames;
}

// One line from the client without its line feed (each byte within a transfer's bound);
// false when the line did not come.
inline bool ReadLine(int fd, std::string& line)
{
    line.clear();
    for (;;) {
        const std::string byte = transport_test::PeerRead(fd, 1);
        if (byte.empty())
            return false;
        if (byte[0] == '\n')
            return true;
        line += byte;
    }
}

// The host's side of the handshake: reads the client's "DORAVIV" text and its second
// text, then writes the replies. Returns the second text as the client sent it after its
// session id ("0", the message version, the option lines and the empty line), or "" when
// the client did not send both. The version line may itself be empty (a client without
// a message catalogue), so the two fixed lines are read before looking for the end.
inline std::string AnswerHandshake(int fd, const std::string& replies = "OK\n\n\n")
{
    std::string line;
    if (!ReadLine(fd, line) || line != "DORAVIV" || !ReadLine(fd, line))
        return "";
    std::string second;
    for (int fixed = 0; fixed < 2; ++fixed) {
        if (!ReadLine(fd, line))
            return "";
        second += line + "\n";
    }
    do {
        if (!ReadLine(fd, line))
            return "";
        second += line + "\n";
    } while (!line.empty());
    return transport_test::PeerWrite(fd, replies) ? second : "";
}

// A connected plain CKMCSocket and the peer descriptor the test drives.
class SocketPair {
public:
    explicit SocketPair(CKMContext* context)
    {
        const transport_test::LoopbackPair pair = transport_test::MakeLoopbackPair();
        peer = pair.peer;
        m_socket = std::make_unique<CKMCSocket>(context, 0);
        if (pair.client < 0 || m_socket->Create(pair.client, 0, nullptr, nullptr, nullptr) != 1)
            m_socket.reset();
    }
    ~SocketPair() { ClosePeer(); }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    bool ok() const { return m_socket && peer >= 0; }
    CKMCSocket* socket() const { return m_socket.get(); }
    // Hands the socket over (the session deletes it).
    CKMCSocket* release() { return m_socket.release(); }
    bool Write(const std::string& bytes) const { return transport_test::PeerWrite(peer, bytes); }
    // The host stops sending; the client's reads then end.
    void ShutdownWrite() const { ::shutdown(peer, SHUT_WR); }
    void ClosePeer()
    {
        if (peer >= 0)
            ::close(peer);
        peer = -1;
    }

    int peer = -1;

private:
    std::unique_ptr<CKMCSocket> m_socket;
};

}  // namespace session_test
