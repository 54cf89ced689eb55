/*
 * Pure functions for the toolbar commands. Choice packets are built from little-endian 32-bit
 * words, and help pages come from a fixed table by index. MatchHostMode picks a host screen mode
 * for the monitor, and the quick-link bits round-trip through signed decimal text.
 */
#include "plugin/controller/toolbar_command_rules.h"

#include <iterator>

#include "platform/text/number_text.h"

namespace controller_rules {

namespace {

void PutWord(std::vector<uint8_t>& packet, DWORD word)
{
    // Lowest byte first: 313 is pushed as the hex bytes 39 01 00 00.
    for (int i = 0; i < 4; ++i)
        packet.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

std::vector<uint8_t> Packet(std::initializer_list<DWORD> words)
{
    std::vector<uint8_t> packet;
    for (DWORD word : words)
        PutWord(packet, word);
    return packet;
}

const wchar_t* const kHelpPages[] = {L"/help/remote-control-0.html", L"/help/remote-control-1.html",
                                     L"/help/remote-control-2.html", L"/help/remote-control-3.html"};

}  // namespace

std::vector<uint8_t> MonitorChoicePacket(long long key, bool extended)
{
    if (key == 0)
        return {};
    const auto bits = static_cast<unsigned long long>(key);
    const auto low = static_cast<DWORD>(bits);
    // Key 0x0000000500000002 gives the words 313, 16, 2, 5; without extended it gives 310, 12, 2,
    // and the high half is dropped. The second word equals the packet's byte count in both forms.
    if (extended)
        return Packet({kPacketMonitorChoiceEx, 16, low, static_cast<DWORD>(bits >> 32)});
    return Packet({kPacketMonitorChoice, 12, low});
}

std::vector<uint8_t> TerminalServerChoicePacket(DWORD id)
{
    if (id == 0xFFFFFFFF)
        return {};
    return Packet({kPacketTerminalServerChoice, 12, id});
}

const wchar_t* HelpPageAddress(int brandSubType)
{
    if (brandSubType < 0 || brandSubType >= static_cast<int>(std::size(kHelpPages)))
        return nullptr;
    return kHelpPages[brandSubType];
}

std::optional<ScreenMode> MatchHostMode(const std::vector<uint32_t>& widths, const std::vector<uint32_t>& heights,
                                        long monitorWidth, long monitorHeight)
{
    if (widths.empty() || widths.size() != heights.size())
        return std::nullopt;
    const auto area = [](long long w, long long h) { return w * h; };
    const long long monitorArea = area(monitorWidth, monitorHeight);
    std::optional<ScreenMode> best;
    long long bestArea = 0;
    std::optional<ScreenMode> smallest;
    long long smallestArea = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        const ScreenMode mode{widths[i], heights[i]};
        if (mode.width == monitorWidth && mode.height == monitorHeight)
            return mode;
        const long long modeArea = area(mode.width, mode.height);
        // Example for 1920x1080 (area 2073600): 1280x1024 (1310720) and 1600x900 (1440000) both
        // fit and 1600x900 wins; 2560x1440 is too large and could only be picked as the smallest
        // when nothing fits.
        if (modeArea <= monitorArea && (!best || modeArea >= bestArea)) {
            best = mode;
            bestArea = modeArea;
        }
        if (!smallest || modeArea <= smallestArea) {
            smallest = mode;
            smallestArea = modeArea;
        }
    }
    return best ? best : smallest;
}

CString QuickLinksCookieText(DWORD dword)
{
    CString text;
    // 0x80000000 becomes "-2147483648", and _wtoi reading that back gives the same bits after the
    // cast to DWORD.
    text.Format(L"%d", static_cast<int>(dword));
    return text;
}

DWORD QuickLinksFromCookieText(const CString& text)
{
    return static_cast<DWORD>(_wtoi(text.GetString()));
}

}  // namespace controller_rules
