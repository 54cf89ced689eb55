// The toolbar's texts and tooltips: catalogue messages through the context that
// SetKMContext gives the toolbar, and tooltips made the one way the toolbar makes them.
// GUI thread only.
#pragma once

#include <string>

class CKMContext;
class V2ORInstanceGlobalData;
class V2ORToolTipWindow;

// The tooltips that both the skin, which builds the toolbar, and the handler, which gives
// them again, show.
inline constexpr int kMsgMoreOptions = 137;  // "More remote control options"
inline constexpr int kMsgComputer = 57;      // "Computer: $1"
inline constexpr int kMsgPin = 224;          // "Click here to lock this toolbar to the screen"

// Message `id` of the catalogue, with `first` (when given) in place of "$1"; empty without
// a context.
std::wstring ToolbarMessage(CKMContext* context, int id, const wchar_t* first = nullptr);

// A new tooltip (the caller owns it) with a title and an optional text, no help text,
// right-anchored on the screen (placement type 2), so that it opens below the pointer
// and stays on the screen. Empty texts count as none.
V2ORToolTipWindow* CreateToolbarTooltip(V2ORInstanceGlobalData* data, const std::wstring& title,
                                        const std::wstring& text = std::wstring());
