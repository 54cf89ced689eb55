// Toolkit::MessagePrivate, the GTK half of a message: the idle source and the wait that
// carry a delivery from a worker thread to the GUI thread.
//
// Ownership of a worker delivery: its state (lock, condition, done, running, withdrawn)
// is shared by the sender and the idle source, each holding a reference (the idle
// callback takes one more while it runs). At its
// deadline, or when the listener is closed, the sender marks the delivery withdrawn
// under its lock, removes the source and drops its reference; an idle callback that the
// GUI thread had already begun then finds it withdrawn and touches neither the handler
// nor the message (which may be gone with the sender's stack). Once a handler has
// begun, the sender waits for it to finish whatever the deadline.
#pragma once

#include <glib.h>

namespace Toolkit {

class Message;

class MessagePrivate {
public:
    // How long a worker-thread sender waits for the GUI thread.
    static constexpr unsigned kTimeoutMs = 10000;
    // The idle priority of deliveries: after GTK's own redraws and the repaint requests.
    static constexpr int kPriority = G_PRIORITY_LOW;

    explicit MessagePrivate(Message* message) : m_message(message) {}
    virtual ~MessagePrivate() = default;
    MessagePrivate(const MessagePrivate&) = delete;
    MessagePrivate& operator=(const MessagePrivate&) = delete;

    // True on the GUI thread.
    bool directCallAllowed() const;
    // Runs the message's sendCallback on the GUI thread: at once when called there,
    // else through an idle source while the caller waits (see toolkit/messages/message.h).
    void send();
    // The same as send: posting is synchronous too.
    void post() { send(); }
    // The idle callback (GUI thread); data is the shared delivery state.
    static gboolean sendCallback(void* data);

    // The wait of worker senders, kTimeoutMs unless a test lowers it (0 restores it).
    static unsigned timeoutMs();
    static void setTimeoutForTesting(unsigned milliseconds);

private:
    void sendFromWorker();

    Message* m_message;
};

}  // namespace Toolkit
