/*
 * Works out where and how wide a host message window sits in its area. The width starts at the
 * preferred one and shrinks only when the area has a size, the offsets follow from it, and the
 * title and button captions are then cut to the final width.
 */
#include "dialogs/message_window_fit.h"

#include <algorithm>
#include <string>
#include <vector>

#include "widgets/text_fit.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_style.h"

namespace {

constexpr int kOffsetX = 150, kOffsetY = 24;
// The title's element is 20 px narrower than the content and draws 5 px in from its left.
constexpr int kTitleInset = 25;

}  // namespace

MessageWindowFit FitMessageWindow(V2ORInstanceGlobalData* context, const CString& title, const CString* labels,
                                  int count, int preferred, int least, int areaWidth, int areaHeight)
{
    MessageWindowFit fit;
    const int frame = 2 * InteractiveMessageContent::kWindowPadding;
    // An area of 0 or 1 in either direction leaves the preferred width, the full offsets and
    // mostHeight 0.
    const bool sized = areaWidth > 1 && areaHeight > 1;
    fit.width = preferred;
    fit.offsetX = kOffsetX;
    fit.offsetY = kOffsetY;
    if (sized) {
        const int besideOffset = areaWidth - kOffsetX - frame;
        // Too wide to keep the right offset: an area 500 wide gives 500-150-10=340, so a preferred
        // 400 becomes 340. An area 350 wide gives 190, and the width stops at least, say 250.
        if (fit.width > besideOffset)
            fit.width = std::max(besideOffset, std::min(least, preferred));
        // The area then bounds it: 250 in a 350 area leaves an offset of 350-260=90, while a 200
        // area cuts the width to 190 and the offset to 0.
        fit.width = std::max(std::min(fit.width, areaWidth - frame), 0);
        fit.offsetX = std::clamp(areaWidth - (fit.width + frame), 0, kOffsetX);
        fit.mostHeight = std::max(areaHeight - kOffsetY, 1);
    }
    fit.title = CutToWidth(title.GetString(), &gG2BoldFont16, fit.width - kTitleInset).c_str();

    std::vector<std::wstring> captions;
    for (int i = 0; i < count; ++i)
        captions.emplace_back(labels[i].GetString());
    const std::vector<FittedCaption> row =
        FitCaptionsToRow(captions, context->GetGlobalStyleSheet()->m_pFont, fit.width,
                         InteractiveMessageContent::kButtonWidth, InteractiveMessageContent::kButtonGap);
    for (size_t i = 0; i < row.size(); ++i)
        fit.labels[i] = row[i].text.c_str();
    return fit;
}
