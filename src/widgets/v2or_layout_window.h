// V2ORLayoutWindow, the root of every element tree shown on screen: itself a layout
// element and a command target. It registers with its UI context (which keeps its
// element-message queue), owns a GTK half (V2ORLayoutWindowPrivate) with the drawing
// widget, back buffer and timers, and turns the half's mouse, timer and resize callbacks
// into element messages that it delivers to its elements. On top of the tree it adds
// overlaid elements (its two scroll buttons and a close button), horizontal scrolling
// of content wider than the window, click-and-drag moving, a life time after which it
// closes itself, a one-shot timer, and forwarding of every event it handles to an
// external target and the context's global event handler.
//
// The 25 ms constant timer runs only while the window has work for it (NeedsConstantTimer):
// a window at rest has no timer, and a closed, hidden or never-shown one only for work
// that goes on unseen (the inactivity window's countdown, a sub-panel's delayed opening or
// closing). Every change that may give it work (its queue delivered, opening, closing, a
// life time, an animation started, a redraw) looks again (UpdateConstantTimer).
//
// Abstract: V2ORLayoutChildWindow and V2ORLayoutPopupWindow place, open and close it.
// Content coordinates: the tree lies at its placement width; the window shows the part
// that starts at LeftOffset(), so mouse x reaches the tree plus that offset, while
// overlays sit at visible coordinates. GUI thread only.
//
// A handler may delete the window (or its whole context) while the window delivers
// events: the window's code checks its alive token after every call that may reach
// outside code, and touches nothing of itself once it is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>

#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_layout_element.h"

struct _GtkWidget;
typedef struct _GtkWidget GtkWidget;

class V2ORImage;
class V2ORLayoutWindowPrivate;

class V2ORLayoutWindow : public V2ORLayoutElement, public IG2UIControlCommandTarget {
public:
    // Eleven words whose meaning depends on the placement type (see the child and popup
    // windows). Word 0 is the type; words 1 and 2 the width and height, which are also
    // the window's content size; words 7 and 8 the x and y offsets of type 0.
    struct PlacementProperties {
        PlacementProperties() = default;
        // The first words in order, the others 0 (at most eleven are read).
        PlacementProperties(std::initializer_list<int32_t> words)
        {
            int index = 0;
            for (int32_t value : words)
                if (index < 11)
                    word[index++] = value;
        }

        int32_t word[11] = {};

        int32_t& operator[](int index) { return word[index]; }
        int32_t operator[](int index) const { return word[index]; }
    };
    enum PlacementWord : int {
        PlacementType = 0,
        PlacementWidth = 1,
        PlacementHeight = 2,
        PlacementOffsetX = 7,
        PlacementOffsetY = 8,
    };

    // An element drawn and hit-tested on top of the tree at a visible position; the
    // window owns both the record and the element.
    struct OverlayedElement {
        V2ORLayoutElement* element;
        int32_t x, y;     // top-left corner, visible-window coordinates
        bool visible;     // drawn
        bool active;      // hit-tested
        bool swallowing;  // a hit keeps the event from the tree
    };

    // Not used: builders set m_nDragMode.
    enum EMovableTypes : int32_t {
        MovableNone = 0,
    };

    // Style bits (m_nStyle).
    static constexpr unsigned long kStyleScrollButtons = 1;  // when the content is wider than the window
    static constexpr unsigned long kStyleMiddleDragScrolls = 2;
    static constexpr unsigned long kStyleLeftDragScrolls = 4;

    // In order: the element part (the placement's width and height requested, 0 meaning
    // automatic), registration with the context, the half's init, CreateWin with style
    // and flag, the element target (the window itself when `target` is null), the two
    // scroll buttons, and with a close image (not 0) the close button. The window owns
    // the half, which must not be null. Its constant timer starts with its first work.
    V2ORLayoutWindow(V2ORInstanceGlobalData* data, unsigned long style, PlacementProperties placement, Types type,
                     int paddingLeft, int paddingRight, int paddingTop, int paddingBottom, int id,
                     IG2UIControlCommandTarget* target, bool flag, V2ORLayoutWindowPrivate* impl, int closeImageID,
                     EMovableTypes movable);
    // Unregisters (pending messages go), then the background, the overlays, the half and
    // the tree.
    ~V2ORLayoutWindow() override;

    // Element operations the window overrides.
    void CaptureMouse(V2ORLayoutElement* element) override;
    void ReleaseMouse(V2ORLayoutElement* element) override;
    // The tree's, then the content size follows the requested size.
    void ResizeToContent() override;
    // The background image stretched without alpha over the rectangle.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // Counts the life time down and moves a held scroll 8 px; true when it scrolled.
    bool OnConstantTimer() override;
    // Pause and resume the life time, and report 12 and 13.
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    V2ORLayoutElementPrivate* getImpl() override;
    // The tree's search, then the overlays' own elements (not their subtrees).
    V2ORLayoutElement* GetElementControlByID(int id) override;
    // The content size: the placement's width and height, the buffer size, and a new
    // placement unless a size is automatic.
    void SetVirtualSize(int width, int height) override;
    // While it shows: a life time counting down (the pointer away), a held scroll
    // button, or an element of its tree or overlays with work.
    bool NeedsConstantTimer() override;

    // The window's own operations, in their fixed order.
    virtual void Redraw(bool full) = 0;
    // Runs at the end of each redraw that placed the window on its parent or the screen
    // (child and popup windows), for an owner that reports where the window stands.
    std::function<void()> onRedrawn;
    // Scroll buttons start and stop scrolling, the close button closes; then the global
    // event handler hears the event and the external target gets it (its answer is the
    // result; 0 without one, or once the window's widget is gone).
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override;
    virtual void SetPosX(int x);  // placement word 7
    virtual void SetPosY(int y);  // placement word 8
    virtual void show();
    virtual void hide();
    virtual void disable();
    virtual void enable();
    virtual void update();
    virtual bool IsEnabled();
    virtual void updateParent();
    // Where the visible part starts in the content: content width - visible width -
    // scroll offset (the offset counts from the content's right end).
    virtual int LeftOffset();
    virtual bool UpdatePlacementValues() = 0;
    // In 25 ms ticks (ms / 25, truncated); -100 (from -2524 to -2500 ms) means none.
    virtual void SetLifeTime(int ms);
    // Closes the window and stops the countdown.
    virtual void EndLifeTime();
    virtual void Open(bool flag) = 0;
    virtual void Close() = 0;
    virtual bool IsVisible() = 0;
    virtual bool IsOpen() = 0;
    virtual void SetFocus();
    // A click-and-drag step: the element target (and the window's own handler) hear 34;
    // false without an element target.
    virtual bool OnMove();
    virtual OverlayedElement* GetOverlayedElementControlByID(int id);

    // Null is ignored. The element takes the given size, reports to the window and joins
    // its queue.
    void AddOverlayedElement(V2ORLayoutElement* element, int x, int y, int width, int height, bool visible,
                             bool active, bool swallowing);
    void SetExternalMessageTarget(IG2UIControlCommandTarget* target) { m_pExternalTarget = target; }
    // The one-shot timer: when it fires, the external target gets 24.
    void StartTimer(unsigned long ms);
    void CancelTimer();
    // Starts the half's constant timer when the window has work for ticks and stops it
    // when it has none.
    void UpdateConstantTimer();
    bool IsConstantTimerRunning() const { return m_bConstantTimerRunning; }
    // The parent widget, or an X window that holds it, was moved, resized or
    // reparented: a shown popup looks where its parent is on its next tick.
    virtual void OnParentConfigured() {}
    // Takes the image (the previous one is deleted).
    void SetBackgroundImage(V2ORImage* image);
    V2ORImage* GetBackgroundImage() const { return m_pBackgroundImage; }
    // The window is deleted, later and from the main loop, instead of processing its
    // queue next time: how a window goes from inside its own event handling.
    void deleteAfter() { m_bDeleteAfter = true; }
    bool IsDeleteAfter() const { return m_bDeleteAfter; }

    // Delivers the queued element messages in order, each popped before it is delivered;
    // `redraw` tells whether a handler asked for a redraw. False when the window or its
    // context went on the way (nothing of either is touched after that), or when a drain
    // of this window is already running further up (the outer one goes on with the
    // queue).
    bool ProcessMessageQueue(bool& redraw);
    // Draws the tree shifted left by the left offset into the half's device, then the
    // visible overlays at their visible positions.
    void DrawWindowContent();
    // Shows or hides the scroll buttons (with style bit 1); true when anything changed.
    bool CheckScrolls();

    // The half's entry points, in visible-window coordinates with the button flags of
    // element messages.
    void PrivMouseMoveEvent(unsigned long flags, int x, int y);
    void PrivMouseLeftButtonDownEvent(unsigned long flags, int x, int y);
    void PrivMouseLeftButtonUpEvent(unsigned long flags, int x, int y);
    void PrivMouseLeftButtonDoubleClickEvent(unsigned long flags, int x, int y);
    void PrivMouseMidButtonDownEvent(unsigned long flags, int x, int y);
    void PrivMouseMidButtonUpEvent(unsigned long flags, int x, int y);
    void PrivMouseHoverEvent(unsigned long flags, int x, int y);
    void PrivMouseLeaveEvent();
    // Queues a constant-timer message for the window and every element.
    void PrivTimerEvent();
    // The one-shot timer fired: the external target hears 24.
    void PrivSingleTimerEvent();
    // Return or keypad Enter pressed: the element target hears 26.
    void PrivEnterKeyEvent();
    // The content grows, by steps of 1000, to hold a wider widget.
    void PrivResizeEvent(int width, int height);

    // Offsets that keep a dragged window over its parent (nothing calls them).
    void SetClickAndDragOffsetX(int dx);
    void SetClickAndDragOffsetY(int dy);

    // The half's drawing widget; the parent widget it lies in.
    operator GtkWidget*();
    GtkWidget* getParentWindow();
    V2ORLayoutWindowPrivate* getWindowImpl() const { return m_pWindowImpl; }

    // Rectangles of widgets; each is false (the rectangle untouched) for a null rectangle.
    // The allocation (right = x + width, bottom = y + height).
    static bool getWindowRect(GtkWidget* widget, V2OR::Rect* rect);
    // The allocation moved by the origin of the widget's GDK window: screen coordinates;
    // false without a GDK window.
    static bool getFrameRect(GtkWidget* widget, V2OR::Rect* rect);
    static bool getMonitorRect(GtkWidget* widget, V2OR::Rect* rect);
    // {0, 0, width, height} of the monitor that shows the widget (the one holding the
    // larger share of it: where the widget's popups place themselves); of the monitor
    // that holds the default screen's root window without a widget on the screen.
    static bool getScreenRect(GtkWidget* widget, V2OR::Rect* rect);
    bool getWindowRect(V2OR::Rect* rect);
    bool getFrameRect(V2OR::Rect* rect);
    // False without a parent widget.
    bool getParentWindowRect(V2OR::Rect* rect);
    bool getParentFrameRect(V2OR::Rect* rect);
    static bool isWindow(GtkWidget* widget);   // has a GDK window
    static bool isVisible(GtkWidget* widget);

    // Expires when the window is deleted: what code that may outlive it checks.
    std::weak_ptr<const void> aliveToken() const { return m_alive; }

    const bool m_bScrollFromRight = true;
    PlacementProperties m_placement;
    int32_t m_nBufferWidth, m_nBufferHeight;
    int32_t m_nPlacedX = 0, m_nPlacedY = 0;  // parent coordinates
    int32_t m_nMinPlaceWidth = 1, m_nMinPlaceHeight = 1;
    unsigned long m_nStyle = 0;  // kStyle... bits; builders set it
    bool m_bScrollButtonsShown = false;
    int32_t m_nScrollOffset = 0;  // 0 to content width - visible width
    bool m_bMiddleDragging = false, m_bLeftDragging = false;
    int32_t m_nLastDragX = 0;
    V2ORImage* m_pBackgroundImage = nullptr;  // owned
    std::list<OverlayedElement*> m_overlays;  // owned, in creation order
    OverlayedElement* m_pLeftScroll = nullptr;
    OverlayedElement* m_pRightScroll = nullptr;
    bool m_bScrollingLeft = false, m_bScrollingRight = false;
    IG2UIControlCommandTarget* m_pExternalTarget;
    V2ORLayoutElement* m_pCapturedElement = nullptr;
    bool m_bDeleteAfter = false;
    int32_t m_nLifeTimeTicks = kNoLifeTime;
    bool m_bLifeTimePaused = false;
    int32_t m_nCloseImageID;
    int32_t m_nDragMode = 0;  // 0 off, 1 horizontal, 2 vertical, 3 both; builders set it
    bool m_bDragging = false;
    int32_t m_nDragOffsetX = 0, m_nDragOffsetXStart = 0, m_nDragOffsetY = 0, m_nDragOffsetYStart = 0;
    int32_t m_nDragMouseX = 0, m_nDragMouseY = 0;
    int32_t m_nLastMouseX = 0, m_nLastMouseY = 0;

    static constexpr int32_t kNoLifeTime = -100;

protected:
    // Whether the window still exists, by a token taken before outside code ran.
    static bool alive(const std::weak_ptr<const void>& token) { return !token.expired(); }
    // Reports (window id, event, 0, 0) to the external target, if any.
    void reportToExternalTarget(unsigned event);
    // The element target hears the event, then the window's own handler (once when the
    // window is its own element target).
    void ReportOwnEvent(unsigned event);
    // Reports (window id, event, a, 0) to the element target.
    void reportToElementTarget(unsigned event, unsigned long a = 0);
    // Placement by margins and anchors in the area (placement types 0 and 1 of child
    // windows, 1 and 2 of popups; the words each uses are in the table of the .cpp): the
    // size at most the placement's, the scroll offset clamped, the placed position with
    // the drag offsets. False, changing nothing, when the space left is below the
    // minimum.
    bool PlaceByMargins(int type, const V2OR::Rect& area);
    // Redraw's common steps once placed: the scroll buttons checked (and the window placed
    // again when they changed), the content drawn when `full` or when the buttons came
    // or went.
    void DrawPlaced(bool full);

private:
    // Each active overlay hit gets the event in its own coordinates, the others lose the
    // pointer; true when a swallowing overlay was hit.
    bool OverlaysMouseEvent(UserEventType type, unsigned long flags, int x, int y);
    // The event for the tree, at content x.
    void TreeMouseEvent(UserEventType type, unsigned long flags, int x, int y);
    // The captured element's coordinates of a visible point.
    void CapturedMouseEvent(UserEventType type, unsigned long flags, int x, int y);
    // A drag-scroll step; true when the offset changed.
    bool DragScroll(unsigned long flags, int x);
    // A click-and-drag step from the pointer's screen position.
    void DragMove();
    // Removes an overlay's element from the pointer and hides it; true when it was shown.
    bool HideScrollButton(OverlayedElement* overlay);
    // The 16 x 16 button (id 120) near the top-right corner that closes the window.
    void AddCloseButton(unsigned imageID);

    V2ORLayoutWindowPrivate* m_pWindowImpl;  // the half, as the element part owns it
    std::shared_ptr<const void> m_alive = std::make_shared<int>(0);
    bool m_bDraining = false;  // ProcessMessageQueue is running
    bool m_bConstantTimerRunning = false;
};
