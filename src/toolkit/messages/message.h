// Toolkit::Message: one unit of work for the GUI thread. Each subclass
// (toolkit/messages/messages.h) carries the arguments of one MessageListener handler. A sender
// builds the message and delivers it:
//  - on the GUI thread the handler runs at once, nested in the call;
//  - on any other thread the message is queued as a GLib idle source of priority 300 and
//    the sender waits until the GUI thread has run the handler, at most
//    MessagePrivate::kTimeoutMs (then "Message timed out" is logged, the delivery is
//    withdrawn and its handler never runs), or until the listener is closed to worker
//    threads (MessageListener::closeToWorkers).
// A sender must hold no lock that a handler takes while it waits.
#pragma once

namespace Toolkit {

class MessageListener;
class MessagePrivate;

class Message {
public:
    Message();
    virtual ~Message();
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    // Delivers the message and returns the handler's result; false when the delivery
    // was refused (a worker thread and an inactive or closed listener, or no listener),
    // timed out or withdrawn. The caller keeps the message, which may live on its stack.
    bool sendTo(MessageListener* listener);
    // Delivers a message made with new to an active listener (on the GUI thread too)
    // and deletes it before returning, whether it was delivered or refused.
    void postTo(MessageListener* listener);

    // Runs the handler on the target listener and stores its result; called only by
    // the GTK half, on the GUI thread.
    virtual void sendCallback() = 0;

    MessageListener* getListener() const { return m_pListener; }
    bool getResult() const { return m_bResult; }

protected:
    void setResult(bool result) { m_bResult = result; }

private:
    MessagePrivate* m_pImpl;
    MessageListener* m_pListener;
    bool m_bResult;
};

}  // namespace Toolkit
