// The toolbar commands' pure rules: the choice packets the controller builds itself, the
// help page of each brand sub-type, the host mode that fits the local monitor, and the
// quick links' cookie text.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/cstring.h"
#include "platform/system/win_types.h"

namespace controller_rules {

// The control channel's packets of the monitor and terminal-server choices.
constexpr DWORD kPacketTerminalServerChoice = 308;
constexpr DWORD kPacketMonitorChoice = 310;
constexpr DWORD kPacketMonitorChoiceEx = 313;

// {313, 16, low, high} of the key when the host takes 64-bit monitor ids, else {310, 12,
// low}; nothing for key 0 (no monitor chosen). Little-endian words.
std::vector<uint8_t> MonitorChoicePacket(long long key, bool extended);
// {308, 12, id}; nothing for 0xFFFFFFFF (no session chosen).
std::vector<uint8_t> TerminalServerChoicePacket(DWORD id);

// The service's help page of brand sub-types 0 to 3, relative to its server; null for
// any other value.
const wchar_t* HelpPageAddress(int brandSubType);

struct ScreenMode {
    DWORD width = 0;
    DWORD height = 0;
    bool operator==(const ScreenMode&) const = default;
};

// The host mode for a monitor of monitorWidth x monitorHeight: the first mode of exactly
// that size; else the largest whose area fits the monitor's (ties to the later entry);
// when none fits, the smallest (ties to the later entry). Nothing when the lists are
// empty or of different lengths. Areas are compared in 64 bits.
std::optional<ScreenMode> MatchHostMode(const std::vector<uint32_t>& widths, const std::vector<uint32_t>& heights,
                                        long monitorWidth, long monitorHeight);

// The quick links' DWORD as its cookie stores it: signed decimal text, so that bit 31
// reads as a minus sign; and back (text that is no number gives 0).
CString QuickLinksCookieText(DWORD dword);
DWORD QuickLinksFromCookieText(const CString& text);

// The zoom percentages the toolbar may ask for.
constexpr DWORD kMinZoom = 20;
constexpr DWORD kMaxZoom = 200;
// The colour quality modes: 0 automatic, 1 low, 2 high, 3 medium, 4 dial-up.
constexpr int kMaxQualityMode = 4;

}  // namespace controller_rules
