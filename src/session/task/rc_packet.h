// Session packets: the header that starts every packet, the packet types, and the
// bound on a packet's length. A packet travels on one channel of the multiplexer; it
// may span frames and a frame may hold several packets.
#pragma once

#include <cstddef>

#include "platform/system/win_types.h"
#include "session/channels/wire_bytes.h"

// The packet header, little-endian on the wire: u32 type, u32 total length of the
// packet in bytes (this header included). The body follows at offset 8.
struct _tagRCPACKET_HEADER {
    DWORD type;
    DWORD length;
};

inline constexpr size_t kPacketHeaderSize = 8;
// The longest packet the session takes: an uncompressed 3840x2160x32 full-screen
// delta is about 34 MB. A longer length field is a protocol error, found before the
// receive buffer grows for it.
inline constexpr DWORD kMaxPacketBytes = 64u * 1024 * 1024;

// The header at the start of at least kPacketHeaderSize bytes.
inline _tagRCPACKET_HEADER ReadPacketHeader(const unsigned char* at)
{
    return {GetU32(at), GetU32(at + 4)};
}

// Packet types. "in": host to client; "out": client to host.
enum RCPacketType : DWORD {
    kPacketSCREENINFO = 101,           // in
    kPacketSCREENINIT = 102,           // in
    kPacketCURSORSHAPE = 103,          // in
    kPacketSCREENDELTA = 104,          // in; handled also while it arrives
    kPacketIDLETIMEOUT = 105,          // in
    kPacketCONSOLEOFF = 106,           // in
    kPacketCONSOLEON = 107,            // in
    kPacketLZFSCREENINIT = 108,        // in
    kPacketWTSINFO = 110,              // in
    kPacketMOUSEMOVE = 111,            // in
    kPacketMOVES = 112,                // in
    kPacketMONITORS = 113,             // in
    kPacketCURSORSHAPE_CACHE = 114,    // in: a cursor shape kept in a cache slot
    kPacketCURSORSHAPE_USE_CACHE = 115,// in
    kPacketDEPTHAUTO_ON = 116,         // in
    kPacketDEPTHAUTO_OFF = 117,        // in
    kPacketREDIRECT = 120,             // in
    kPacketCHAT_OFF = 121,             // in
    kPacketDRAWMODE_OFF = 122,         // in
    kPacketINPUT_BLOCKED = 123,        // in
    kPacketINPUT_RELEASED = 124,       // in
    kPacketMONITORS_EX = 125,          // in
    kPacketRCMSGBOX = 126,             // in
    kPacketONTHEFLYITEM = 127,         // in
    kPacketIDDLEIMMINENT = 128,        // in
    kPacketACK = 201,                  // in, echoed out on RCTL
    kPacketAUTOCLIPBOARD = 203,        // in; out on CLIP
    kPacketCONSOLEDATA = 204,          // in; out on RCTL
    kPacketKEY = 301,                  // out, RCTL
    kPacketMOUSE = 302,                // out, RCTL
    kPacketWANTAUTOCLIPBOARD = 304,    // in; out on CLIP
    kPacketSPECIALEVENT = 305,         // out, RCTL
    kPacketRESOLUTION = 306,           // out, RCTL
    kPacketTSCHOICE = 308,             // out, RCTL
    kPacketCHATMSG = 309,              // out, CLIP
    kPacketMONITORCHOICE = 310,        // out, RCTL
    kPacketMONITORCHOICE_EX = 313,     // out, RCTL
    kPacketMSGBOXANSWER = 314,         // out, RCTL
    kPacketONTHEFLYCHANGE = 315,       // out, RCTL
    kPacketPOSTPONE = 316,             // out, RCTL
    kPacketPERMISSION_FIRST = 601,     // in: permission 0 ...
    kPacketPERMISSION_LAST = 607,      // ... to 6
};

// Special-event codes (packet 305). The client sends no others.
enum RCSpecialEvent : int {
    kSpecialEventCtrlAltDel = 1,        // Ctrl-Alt-Del on the host
    kSpecialEventFocusLost = 19,        // the client lost the input focus
    kSpecialEventClosing = 20,          // the client is about to close the session
    kSpecialEventSlowLink = 21,         // use the slow-link mode
    kSpecialEventFastLink = 23,         // use the fast-link mode
    kSpecialEventQualityAuto = 24,      // colour quality automatic
    kSpecialEventQualityLow = 25,
    kSpecialEventQualityHigh = 26,
    kSpecialEventQualityMedium = 27,
    kSpecialEventWhiteBoardOn = 28,
    kSpecialEventWhiteBoardOff = 29,
    kSpecialEventClearWhiteBoard = 30,
    kSpecialEventQualityDialUp = 31,
    kSpecialEventLaserOn = 32,
    kSpecialEventLaserOff = 33,
    kSpecialEventClipboardOn = 34,
    kSpecialEventClipboardOff = 35,
};
