// V2ORInstanceGlobalData, the context of one user interface built with the widget
// library (the connecting dialog, the notifications, the toolbar): every element of the
// interface points to it. It holds the image store, the GTK widget under which the
// interface's windows are created, the lists of open child and popup windows, the style
// sheet that new controls copy, the skin factory, the element-message queue of every
// registered window, and the monitored pointers that become null when it dies. It owns
// the windows still registered when it dies and deletes them. GUI thread only.
#pragma once

#include <list>
#include <map>
#include <memory>

#include "widgets/v2or_element_message.h"
#include "widgets/v2or_image_store.h"
#include "widgets/v2or_widget_timeouts.h"

struct _GtkWidget;
typedef struct _GtkWidget GtkWidget;

class V2ORGlobalEventHandler;
class V2ORLayoutChildWindow;
class V2ORLayoutElement;
class V2ORLayoutPopupWindow;
class V2ORLayoutWindow;
class V2ORSkinFactory;
class V2ORStyle;
struct V2ORStyleSheet;

class V2ORInstanceGlobalData {
public:
    V2ORInstanceGlobalData();
    // In order: leaves the global event handler, nulls every monitored pointer, deletes
    // the windows still registered, deletes the style and the skins; the image store goes
    // last.
    virtual ~V2ORInstanceGlobalData();
    V2ORInstanceGlobalData(const V2ORInstanceGlobalData&) = delete;
    V2ORInstanceGlobalData& operator=(const V2ORInstanceGlobalData&) = delete;

    void* GetInstance() const { return m_hInstance; }
    void SetInstance(void* instance) { m_hInstance = instance; }
    GtkWidget* GetHwndParent() const { return m_pHwndParent; }
    void SetHwndParent(GtkWidget* parent) { m_pHwndParent = parent; }
    unsigned GetOwnerThreadID() const { return m_dwOwnerThreadID; }
    // Null until the toolbar installs its skins.
    V2ORSkinFactory* GetV2ORSkins() const { return m_pSkins; }
    // Takes ownership (the previous skins are deleted).
    void SetV2ORSkins(V2ORSkinFactory* skins);
    V2ORGlobalEventHandler* GetGlobalEventHandler() const { return m_pGlobalEventHandler; }
    // Null is ignored; otherwise stores the handler and attaches this context to it.
    void SetGlobalEventHandler(V2ORGlobalEventHandler* handler);
    // The handler is going away (its destructor): this context no longer uses it.
    void ForgetGlobalEventHandler(V2ORGlobalEventHandler* handler);
    // The current sheet: builders change it before each control they create.
    V2ORStyleSheet* GetGlobalStyleSheet();
    // How long the interface's widgets wait before acting by themselves; windows made
    // afterwards take them (tests lengthen them before they build).
    const V2ORWidgetTimeouts& GetWidgetTimeouts() const { return m_widgetTimeouts; }
    void SetWidgetTimeouts(const V2ORWidgetTimeouts& timeouts) { m_widgetTimeouts = timeouts; }

    // The open popup and child windows, in the order they joined.
    const std::list<V2ORLayoutPopupWindow*>& GetPopupWindowList() const { return m_popupWindows; }
    const std::list<V2ORLayoutChildWindow*>& GetChildWindowList() const { return m_childWindows; }
    // A popup (child) window joins its list in its constructor and leaves it in its
    // destructor. (Templates, so that the window's own translation unit, where it is a
    // complete V2ORLayoutElement, hands over its element part for the search.)
    template <typename Popup>
    void AddPopupWindow(Popup* popup)
    {
        m_popupWindows.push_back(popup);
        m_listedElements[popup] = popup;
    }
    template <typename Child>
    void AddChildWindow(Child* child)
    {
        m_childWindows.push_back(child);
        m_listedElements[child] = child;
    }
    void RemovePopupWindow(V2ORLayoutPopupWindow* popup);
    void RemoveChildWindow(V2ORLayoutChildWindow* child);
    // Searches the popup and the child windows in turn (first popup, first child, second
    // popup, ...): each window's tree (the window's GetElementControlByID), then the
    // window's own id. Null when nothing matches.
    V2ORLayoutElement* GetElementControlByID(unsigned id, unsigned);

    // A window's constructor registers it: a new empty message queue. (A template for
    // the same reason: the context deletes a window it outlives through its element part.)
    template <typename Window>
    void RegisterWindow(Window* window)
    {
        registerWindow(window, window);
    }
    // Its destructor unregisters it: the queue goes with any messages still in it.
    void UnRegisterWindow(V2ORLayoutWindow* window);
    // Null for a window that is not registered.
    V2ORElementQueue* GetWindowMessageQueue(V2ORLayoutWindow* window);

    // A variable that points to this context and must read null once it is destroyed
    // (a window processing its queue may destroy the context on the way). Registering it
    // again keeps one entry.
    void RegisterMonitoredPointer(V2ORInstanceGlobalData** pointer);
    void UnRegisterMonitoredPointer(V2ORInstanceGlobalData** pointer);

    bool m_bInConsole = false;    // written and read by the toolbar
    bool m_bInQuillfire = false;  // written and read by the toolbar
    V2ORImageStore m_imageStore;

private:
    struct RegisteredWindow {
        std::unique_ptr<V2ORElementQueue> queue;
        V2ORLayoutElement* element;  // the window as an element
    };

    void registerWindow(V2ORLayoutWindow* window, V2ORLayoutElement* element);
    void deleteRegisteredWindows();

    void* m_hInstance = nullptr;
    GtkWidget* m_pHwndParent = nullptr;  // a GtkFixed
    unsigned m_dwOwnerThreadID;          // recorded, read by nothing
    std::list<V2ORLayoutPopupWindow*> m_popupWindows;
    std::list<V2ORLayoutChildWindow*> m_childWindows;
    std::map<const void*, V2ORLayoutElement*> m_listedElements;  // the listed windows as elements
    V2ORStyle* m_pStyle;
    V2ORSkinFactory* m_pSkins = nullptr;
    V2ORGlobalEventHandler* m_pGlobalEventHandler = nullptr;
    std::list<V2ORInstanceGlobalData**> m_monitoredPointers;
    std::map<V2ORLayoutWindow*, RegisteredWindow> m_windowQueues;
    V2ORWidgetTimeouts m_widgetTimeouts;
};
