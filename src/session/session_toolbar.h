// ISessionToolbar: what the session uses of the session toolbar. The toolbar layer
// implements it; the controller hands it out once the GUI thread has created the
// toolbar. Operations run on the GUI thread unless named otherwise.
#pragma once

#include <cstddef>

class CRCOnTheFlyItem;
class ISessionController;
namespace Toolkit {
class Window;
}

class ISessionToolbar {
public:
    // The most entries a toolbar keeps in each of its lists (monitors, terminal sessions,
    // resolutions); the session hands no longer list to the GUI thread.
    static constexpr int kMaxListItems = 500;

    virtual ~ISessionToolbar() = default;

    // Whether the toolbar's full-screen button is pushed (any thread: a flag).
    virtual bool IsInFullscreenMode() = 0;
    // Shows the full-screen tip when it applies.
    virtual bool ShowFullScreenTip() = 0;
    // 1 enables the resolution button, 2 the whiteboard, 3 the laser pointer, 5 the
    // element 17, each remembered as granted; other values do nothing.
    virtual void SetPermission(int permission) = 0;
    // Shows the state of an on-the-fly item (ids 1 to 3); reads the item only during
    // the call.
    virtual void RCOnTheFlyOnUpdateItem(CRCOnTheFlyItem* item) = 0;
    // The same for several items at once (a toolbar lays itself out once for all of
    // them); by default each in turn.
    virtual void RCOnTheFlyOnUpdateItems(CRCOnTheFlyItem* const* items, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            RCOnTheFlyOnUpdateItem(items[i]);
    }
    // Pushes or releases the terminal-session entry of that index.
    virtual void CheckTS(int index, bool checked) = 0;
    // Removes the chat function.
    virtual void RemoveChat() = 0;

    // Hooks of the display's set-up and use that the toolbar leaves empty. Init,
    // EnableAdvanced and Disable are called on the session thread: a toolbar that fills
    // them queues any GTK work for the GUI thread.
    virtual void Init(ISessionController* controller, bool version4, bool chat, bool viewOnly, bool is9x,
                      bool fxferEnabled)
    {
        (void)controller;
        (void)version4;
        (void)chat;
        (void)viewOnly;
        (void)is9x;
        (void)fxferEnabled;
    }
    virtual void EnableAdvanced(bool advanced) { (void)advanced; }
    virtual void Disable() {}
    virtual void UpdateSize() {}
    virtual void CancelFirstSlide() {}
    // Whether a window of the toolbar that is open lies over point (x, y) of `window`, at
    // its whole size (a window sliding in covers its place already): a pointer event
    // there is the toolbar's, not the window's. None by default.
    virtual bool LiesOver(Toolkit::Window* window, int x, int y)
    {
        (void)window;
        (void)x;
        (void)y;
        return false;
    }
};
