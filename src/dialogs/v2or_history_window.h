// V2ORHistoryWindow, the history of the session's text notifications: a child window
// over the plug-in area (316 wide, anchored 150 px from the right and 24 from the
// bottom) with a bold title above a scrolling list of compact copies separated by thin
// lines, over the notification background, with its close button. The notification
// handler adds the copies and opens and closes it; it is built closed. GUI thread only.
#pragma once

#include "dialogs/gtk/v2or_history_window_private.h"
#include "widgets/v2or_layout_child_window.h"

class CG2UIListBox;

class V2ORHistoryWindow : public V2ORLayoutChildWindow {
public:
    static constexpr int kWidth = 316;

    // The window takes the half, which must not be null.
    V2ORHistoryWindow(V2ORInstanceGlobalData* context, int height, const wchar_t* title,
                      V2ORHistoryWindowPrivate* impl);
    ~V2ORHistoryWindow() override;

    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // A release over the window itself (not over a control) gives it the focus.
    bool OnLButtonUp(unsigned long flags, int x, int y) override;
    bool OnMButtonUp(unsigned long flags, int x, int y) override;
    virtual bool OnRButtonUp(unsigned long flags, int x, int y);

    // Appends the entry (the list owns it), after a separator unless it is the first.
    void Add(V2ORLayoutElement* entry);
    // The oldest entry leaves the list, with the separator that follows it.
    void RemoveOldest();
    // The height of the entries together.
    int ContentHeight() const;
    // The width for which entries are laid out: the list's column less an entry's
    // paddings.
    static int EntryWidth();
    CG2UIListBox* List() const { return m_pList; }
    V2ORHistoryWindowPrivate* getImpl() override;

    int m_nRow1 = 0, m_nRow2 = 0, m_nRow3 = 0;  // extra frame rows of the background
    CG2UIListBox* m_pList;                      // a grandchild
};
