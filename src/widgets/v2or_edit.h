// V2OREdit, the one control that is a real GTK widget instead of pixels in a window's
// back buffer: a multi-line text view (the connecting dialog's log, read-only; the chat's
// input line) put into the GtkFixed that holds the layout windows and kept over the place
// the layout gives the element. Its GTK half V2OREditPrivate holds the widgets, which
// stay hidden until SetEnableDrawing(true). GUI thread only.
#pragma once

#include <string>

#include "widgets/gtk/v2or_edit_private.h"
#include "widgets/v2or_control.h"

class V2OREdit : public V2ORControl {
public:
    // A leaf of that size, paddings, id and target (no tooltip) whose half (a new one
    // when null) makes the widgets in `parent` (the GtkFixed or a widget in it; see
    // V2OREditPrivate::createWindow). Style bit 0 makes the view read-only.
    V2OREdit(V2ORInstanceGlobalData* data, void* module, GtkWidget* parent, int width, int height, int style,
             int fontSize, int id, int paddingLeft, int paddingRight, int paddingTop, int paddingBottom,
             IG2UIControlCommandTarget* target, bool flag, V2OREditPrivate* impl);

    void SetText(const wchar_t* text);
    void AppendText(const wchar_t* text);
    // Deletes the first lines until at most that many are left.
    void KeepLastLines(int lines);
    std::wstring GetText();
    void ScrollDown();
    // Stores the flag and shows or hides the widgets.
    void SetEnableDrawing(bool enable) override;
    // Draws nothing: keeps the widgets at (left padding, top padding) from the element's
    // layout position or, with the placement flag, from the corner of the parent widget
    // (when it is not the GtkFixed itself), moving them only when that place changed;
    // they take the element's actual size.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    void ResizeToContent() override {}
    // Report 26 (Enter) and 29 (Ctrl+Alt) to the target; nothing calls them.
    void onEnter();
    void onCtrlAlt();
    V2OREditPrivate* getImpl() override;

    bool m_bFlag;  // the placement flag
};
