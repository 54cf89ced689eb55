// INotificationInputInterface: how the owner (the controller) hands the notification
// handler what the host pushes at the user, on the GUI thread: text notifications and
// message boxes, requests to close one, and the inactivity warning. Callers go through
// this interface and its order.
#pragma once

struct _GtkWidget;
typedef struct _GtkWidget GtkWidget;

class NotificationBase;

class INotificationInputInterface {
public:
    virtual ~INotificationInputInterface();
    // Takes the notification (the handler owns it from here on): false for `alreadyQueued`
    // from the owner, true when the handler offers one of its queue again.
    virtual bool SendNotification(NotificationBase* notification, bool alreadyQueued) = 0;
    // Shows the inactivity warning counting down from `seconds`.
    virtual bool SendIdleMessage(int seconds) = 0;
    // Closes the history window.
    virtual void CloseAllPopups() = 0;
    // Shows the next queued notification.
    virtual void OpenNextMessageWindow() = 0;
    // Holds: nothing more is shown until Start or OpenNextMessageWindow.
    virtual void Stop() = 0;
    // The session entered or left full screen; `parent` is the widget (a GtkFixed) to
    // place the windows over from now on.
    virtual void ChangeFullScreen(bool fullScreen, GtkWidget* parent) = 0;
    // Redraws the open windows.
    virtual void Update() = 0;
};
