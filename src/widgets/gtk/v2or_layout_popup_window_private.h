// V2ORLayoutPopupWindowPrivate, the GTK half of a popup window: a popup-kind, undecorated
// top-level window kept above the others, with the toolbar hint, transient for the
// window that holds the parent widget and destroyed with it, holding the drawing area.
// It is placed in screen coordinates, and a slide cuts its height from the bottom. It
// follows its parent's size: each new allocation of the parent places it again (the
// parent can be laid out after the window was placed, as when the plug-in area moves
// into full screen and GTK sizes its container only at the next layout pass). While the
// window shows, the X windows that hold its parent are watched, so that it learns of the
// parent's moves without asking.
#pragma once

#include "widgets/gtk/ancestor_configure_watch.h"
#include "widgets/gtk/parent_allocation_watch.h"
#include "widgets/gtk/v2or_layout_window_private.h"

class V2ORLayoutPopupWindowPrivate : public V2ORLayoutWindowPrivate {
public:
    // The top-level window goes first, and the drawing area with it.
    ~V2ORLayoutPopupWindowPrivate() override;

    void create(int x, int y) override;
    // Only records it: putWindowToScreen shows the window.
    void show() override;
    void hide() override;
    bool hasGdkWindow() override;
    // Shows it (the flag is not used).
    virtual void Open(bool flag);
    virtual void putWindowToScreen(int x, int y, int width, int height, int leftOffset, double slide, int alpha);
    // Moves the window to (x, y) of the screen, cuts slide x height (truncated) off its
    // height and its back buffer's, and shows it when it was shown and is not; alpha is
    // not applied.
    virtual void setWindowPos(int x, int y, int width, int height, int leftOffset, double slide, int alpha);
    using V2ORLayoutWindowPrivate::setWindowPos;

    // The parent's moves and resizes reach the window (OnParentConfigured) while on.
    virtual void watchParentMoves(bool on);
    // The watched chain of windows read again when it changed.
    void refreshParentWatch() { m_ancestorWatch.refresh(); }

    GtkWidget* getTopWindow() const { return m_pTopWindow; }
    void forgetWidgets() override;

private:
    static void OnParentAllocated(GtkWidget* parent, GdkRectangle* allocation, gpointer self);
    static void OnAncestorConfigured(gpointer self);

    GtkWidget* m_pTopWindow = nullptr;
    ParentAllocationWatch m_parentWatch;
    AncestorConfigureWatch m_ancestorWatch;
    GdkRectangle m_parentAllocation{-1, -1, -1, -1};
};
