// INotificationOutputInterface: how the notification handler reports the user's answers
// to its owner, the controller, on the GUI thread. The handler uses no result.
#pragma once

class INotificationOutputInterface {
public:
    virtual ~INotificationOutputInterface();
    // A message-box button was released: the box's id and that button's answer value.
    virtual void SendNotificationAnswer(int id, int answer) = 0;
    // "Don't Disconnect" in the inactivity window: the host is asked to wait.
    virtual void SendPOSTPONEPacket() = 0;
    // A notification (not a close request) came while others are queued, or its id is
    // on the don't-show list.
    virtual void CommingFirstNotification() = 0;
    // "Disconnect Now" in the inactivity window: the session ends.
    virtual void CloseRC() = 0;
    // The inactivity window has just opened.
    virtual void Flash() = 0;
    // True right after the inactivity window opened; false once it was answered or
    // closed.
    virtual void OnShow(bool shown) = 0;
};
