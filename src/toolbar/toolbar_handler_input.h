// IToolbarHandlerInputInterface: what the controller (and through it the session and the
// canvas) asks of the session toolbar. It is the session's ISessionToolbar grown to the
// whole toolbar: the session's operations come first, then the controller's. The
// interface's bodies are what a toolbar that does not override them does.
//
// GUI thread, except what ISessionToolbar names: Init, EnableAdvanced and Disable come on
// the session thread (they stay empty), and IsInFullscreenMode is read from any thread,
// so a toolbar answers it from an atomic copy (ToolbarSettingsHolder).
#pragma once

#include "base/cpoint.h"
#include "base/cstring.h"
#include "platform/system/win_types.h"
#include "session/session_toolbar.h"
#include "widgets/v2or_types.h"

struct _GtkWidget;
typedef struct _GtkWidget GtkWidget;
struct _tagRCDORAVIVOPTIONS;
class CKMContext;
class IToolbarHandlerOutputInterface;
class V2ORGlobalEventHandler;
class V2ORLayoutWindow;
class V2ORToolbarSettings;

class IToolbarHandlerInputInterface : public ISessionToolbar {
public:
    // How Create builds the toolbar.
    enum DisplayMode : int {
        DISPLAY_NONE = 0,        // no window: the UI context and the full-screen tip only
        DISPLAY_WINDOWED = 1,    // the child-window skin in the plug-in area
        DISPLAY_FULLSCREEN = 2,  // the popup skin, opened at once, with pin, auto-hide and nubbin
    };
    // Values above 2 (and below 0) build as DISPLAY_NONE.
    static DisplayMode EffectiveDisplayMode(DisplayMode mode)
    {
        return mode == DISPLAY_WINDOWED || mode == DISPLAY_FULLSCREEN ? mode : DISPLAY_NONE;
    }

    ~IToolbarHandlerInputInterface() override;

    // ---- The session's operations (ISessionToolbar) ----
    // IsInFullscreenMode, SetPermission, RCOnTheFlyOnUpdateItem and CheckTS stay pure;
    // Init, EnableAdvanced, Disable, UpdateSize and CancelFirstSlide keep their empty
    // bodies.

    // The tip is never shown.
    bool ShowFullScreenTip() override { return false; }
    void RemoveChat() override {}

    // ---- The controller's operations ----

    // Builds the toolbar in parent. options: the session's, read only; computerName:
    // the remote computer's name shown on the toolbar.
    virtual void Create(void* instance, GtkWidget* parent, const _tagRCDORAVIVOPTIONS* options,
                        const CString* computerName, DisplayMode mode) = 0;
    // Redraws the toolbar and its open menus.
    virtual void Update(bool redraw) = 0;
    // Whether Create has built windows (a display mode other than 0).
    virtual bool WasCreated() = 0;
    // Destroys every window and the UI context; keeps the settings and the output target.
    virtual void CleanUp() {}
    virtual void ShowWindow(int show) { (void)show; }
    // The plug-in area moved or changed size: closes popups, updates, and answers the
    // toolbar's frame.
    virtual V2OR::Rect ParentBoundsChanged(V2OR::Rect bounds) = 0;
    virtual void OnMouseMove(CPoint point) { (void)point; }
    virtual int GetShiftStatus() { return 0; }
    virtual void OnZoomChange() {}
    virtual void EnableToolbar(bool enable) = 0;
    // True while the end-of-session question is open.
    virtual bool IsFullscreenChangeBlocked() = 0;
    virtual bool IsSlideOrFloatAFrontWindow() { return true; }
    virtual void UpdateResolutions(DWORD* widths, DWORD* heights, DWORD count, DWORD selected) = 0;
    virtual void UpdateBits(DWORD* bits, DWORD count, DWORD selected) = 0;
    virtual void UpdateZoom(double percent) = 0;
    virtual void UpdateButtons() {}
    virtual void AddTerminalServer(const wchar_t* name, DWORD id) = 0;
    virtual void RemoveAllTerminalServers() = 0;
    virtual DWORD GetSessionIDAt(unsigned short index)
    {
        (void)index;
        return 0;
    }
    virtual void RemoveAllMonitors() {}
    virtual void AddMonitor(const wchar_t* name, long long key)
    {
        (void)name;
        (void)key;
    }
    virtual void CheckMonitor(int index, bool check)
    {
        (void)index;
        (void)check;
    }
    virtual long long GetMonitorIDAt(unsigned short index)
    {
        (void)index;
        return 0;
    }
    // Closes the toolbar's popups but except (null: all).
    virtual void CloseAllPopups(V2ORLayoutWindow* except) = 0;
    // The toolbar's state record, to read; SetSettings changes it.
    virtual const V2ORToolbarSettings* GetSettings() = 0;
    // Copies every field into the toolbar's record.
    virtual void SetSettings(const V2ORToolbarSettings& settings) = 0;
    // target must not be null: the toolbar asks it for the stored quick links at once.
    virtual void SetOutputTarget(IToolbarHandlerOutputInterface* target) = 0;
    // Keeps the DWORD and sets the quick-link flags from it (quick_links_dword.h).
    virtual void AddQuickLinksIconsFromDWORD(DWORD dword) = 0;
    virtual CKMContext* GetKMContext() const = 0;
    // The context of every catalogue text.
    virtual void SetKMContext(CKMContext* context) = 0;

    // ---- Reached by the controller itself (a toolbar without them does nothing) ----

    // The full-screen button pushed (enter) and released (leave), as the controller's
    // full-screen switch presses it, with a and b 0.
    virtual int OnFullscreenPushed(unsigned long a, unsigned long b)
    {
        (void)a;
        (void)b;
        return 0;
    }
    virtual int OnFullscreenReleased(unsigned long a, unsigned long b)
    {
        (void)a;
        (void)b;
        return 0;
    }
    // The event handler shared with the notifications: the toolbar's UI context is tied to
    // it now and after every rebuild. Not owned; it outlives the toolbar.
    virtual void SetGlobalEventHandler(V2ORGlobalEventHandler* handler) { (void)handler; }
};
