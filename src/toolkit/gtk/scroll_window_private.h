// Toolkit::ScrollWindowPrivate, the GTK half of Toolkit::ScrollWindow: a 2 x 2 GtkTable in
// the main window's container with the window's GtkLayout in cell (0, 0), the horizontal
// scroll bar below it and the vertical one beside it (cell (1, 1) stays empty). The bars
// run on plain value adjustments (value, lower 0, upper = the extent, page size); the
// layout's own scrolling is never used.
//
// Scroll arithmetic is unsigned 32-bit at the interface and doubles in the adjustments;
// every read truncates toward zero (clamped to the type's range).
//
// Input over the plain window's: the pointer entering the layout, a press in it, or the
// layout being enabled while the pointer rests on it takes the keyboard (the focus and a
// grab), and the pointer leaving it (or the layout losing the focus) releases it. The
// listeners hear each of these (onSetFocus, onKillFocus), and a grab that another window
// takes from the layout as a loss too; a loss says whether the pointer left, the
// top-level lost the focus, or the keyboard went to another widget or window of this
// program (the focus moving within the top-level, a grab). The focus-out that the
// layout's own keyboard grab brings the top-level (where the X focus rests on the
// top-level itself) is no loss (grab_focus_events.h). Key presses pass the
// EventTranslator (whose GTK half answers 0, so every key reaches the listeners);
// grab-scroll mode pans by dragging. The input-method context is made but no key is
// filtered through it, so its commit handler runs only when something commits text to
// it; a committed character is then pressed and released.
#pragma once

#include "toolkit/gtk/window_private.h"

namespace Toolkit {

class ScrollWindowPrivate : public WindowPrivate {
public:
    // The layout's event mask: the plain window's and crossings and focus changes.
    static constexpr int kScrollEventMask = kEventMask | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                            GDK_FOCUS_CHANGE_MASK;

    explicit ScrollWindowPrivate(Window* window);
    ~ScrollWindowPrivate() override;

    bool create(int x, int y, int width, int height, bool focus, bool asDefault) override;
    // w or h of 0 or less: "ignoring" in the log and false.
    bool move(int x, int y, int width, int height) override;
    bool _mouseMove(int x, int y, DWORD buttons) override;
    bool _mouseButtonDown(int x, int y, DWORD button) override;
    bool _mouseButtonUp(int x, int y, DWORD button) override;
    bool _draw(GdkEventExpose* event) override;
    // A pointer already resting on the layout sends no crossing: enabling takes the keyboard.
    bool enable() override;

    // Makes this half use the other half's table, adjustments, bars and layout (no
    // handlers of its own).
    virtual void setWindow(ScrollWindowPrivate* other);
    using WindowPrivate::setWindow;
    virtual void showVScrollbar();
    virtual void showHScrollbar();
    virtual void hideVScrollbar();
    virtual void hideHScrollbar();
    virtual void setVScrollbarSize(unsigned int size);
    virtual void setHScrollbarSize(unsigned int size);
    virtual int getVScrollbarSize();
    virtual int getHScrollbarSize();
    virtual void setVScrollbarPosition(unsigned int position);
    virtual void setHScrollbarPosition(unsigned int position);
    virtual int getVScrollbarPosition();
    virtual int getHScrollbarPosition();
    virtual void setVScrollbarPageSize(unsigned int size);
    virtual void setHScrollbarPageSize(unsigned int size);
    virtual int getVScrollbarPageSize();
    virtual int getHScrollbarPageSize();
    virtual int getVScrollbarWidth();
    virtual int getHScrollbarHeight();
    // One step (the step increment) up, down, left or right, within [0, size - page];
    // the position's "value-changed" is then emitted once more, so the listeners hear
    // a step twice when it moves and once when it does not.
    virtual void scrollUp();
    virtual void scrollDown();
    virtual void scrollLeft();
    virtual void scrollRight();
    virtual bool _zoomIn();
    virtual bool _zoomOut();
    // onVScroll / onHScroll with the current position on every listener.
    virtual bool _vscroll();
    virtual bool _hscroll();
    // Grab-scroll mode: a press anchors the pointer, dragging with the left button pans
    // (the content follows the pointer), a release ends the drag; the listeners see none
    // of these. Switching tells the user through a notice (catalogue texts 170 and 491).
    virtual void enableGrabScroll();
    virtual void disableGrabScroll();
    virtual void toggleGrabScroll();

    bool isGrabScrollEnabled() const { return m_bGrabScroll; }
    GtkWidget* getTable() const { return m_pTable; }
    GtkWidget* getHScrollbar() const { return m_pHScrollbar; }
    GtkWidget* getVScrollbar() const { return m_pVScrollbar; }
    GtkAdjustment* getHAdjustment() const { return m_pHAdjustment; }
    GtkAdjustment* getVAdjustment() const { return m_pVAdjustment; }
    GtkIMContext* getIMContext() const { return m_pIMContext; }

    static gboolean keyCallback(GtkWidget* widget, GdkEventKey* event, gpointer data);
    static gboolean crossingCallback(GtkWidget* widget, GdkEventCrossing* event, gpointer data);
    static gboolean focusCallback(GtkWidget* widget, GdkEventFocus* event, gpointer data);
    static gboolean grabBrokenCallback(GtkWidget* widget, GdkEventGrabBroken* event, gpointer data);
    static void vscrollCallback(GtkAdjustment* adjustment, gpointer data);
    static void hscrollCallback(GtkAdjustment* adjustment, gpointer data);
    static void commitCallback(GtkIMContext* context, const gchar* text, gpointer data);

protected:
    void forgetWidgets() override;
    GtkWidget* topWidget() const override { return m_pTable; }

private:
    // Signal-handler ids beyond the plain window's.
    enum ScrollHandler {
        kHValueChanged,
        kVValueChanged,
        kEnter,
        kLeave,
        kFocusIn,
        kFocusOut,
        kGrabBroken,
        kScrollHandlerCount
    };

    void setPosition(GtkAdjustment* adjustment, unsigned int position);
    void setPageSize(GtkAdjustment* adjustment, unsigned int size);
    void step(GtkAdjustment* adjustment, bool forward);
    // The layout becomes its toplevel's focus widget (inside a GtkPlug that also asks the
    // embedder for the focus) and grabs the keyboard until the pointer leaves.
    void takeKeyboard();
    // The grab goes (when held) and the listeners hear that the keyboard went, and how.
    void loseKeyboard(KeyboardLoss how);
    // The top-level window of the widget has the keyboard focus (while one of its
    // widgets loses it, the focus moved within that window).
    static bool toplevelKeepsFocus(GtkWidget* widget);
    bool pointerRestsOnLayout() const;
    // The window lies in the plug-in (in its main window's container).
    bool isPlugInWindow(GdkWindow* window) const;
    // Takes the pointer (screen coordinates) as the anchor and saves both positions.
    void takeAnchor();
    void clearAnchor();

    GtkWidget* m_pTable = nullptr;
    GtkWidget* m_pHScrollbar = nullptr;
    GtkAdjustment* m_pHAdjustment = nullptr;
    GtkWidget* m_pVScrollbar = nullptr;
    GtkAdjustment* m_pVAdjustment = nullptr;
    gulong m_scrollHandlers[kScrollHandlerCount] = {};
    gulong m_commitHandler = 0;
    bool m_bGrabScroll = false;
    int m_anchorX = -1;
    int m_anchorY = -1;
    int m_savedV = -1;
    int m_savedH = -1;
    GtkIMContext* m_pIMContext = nullptr;
};

}  // namespace Toolkit
