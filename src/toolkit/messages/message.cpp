/*
 * Decides whether a message may be delivered and hands it to the GTK half, whose run of
 * sendCallback leaves the handler's result in m_bResult.
 */
#include "toolkit/messages/message.h"

#include "toolkit/gtk/message_private.h"
#include "toolkit/log.h"
#include "toolkit/messages/message_listener.h"

namespace Toolkit {

Message::Message() : m_pImpl(new MessagePrivate(this)), m_pListener(nullptr), m_bResult(false) {}

Message::~Message()
{
    delete m_pImpl;
}

bool Message::sendTo(MessageListener* listener)
{
    TK_TRACE();
    if (!listener) {
        TK_LOG("No listener, message ignored\n");
        return false;
    }
    // When the GTK half allows a direct call, even an inactive listener gets the message;
    // otherwise at least one list must hold it.
    if (m_pImpl->directCallAllowed() || listener->m_activeCount.load() > 0) {
        m_pListener = listener;
        m_pImpl->send();
        return m_bResult;
    }
    TK_LOG("Listener is not active, message ignored\n");
    return false;
}

void Message::postTo(MessageListener* listener)
{
    {
        // The inner block ends the trace scope before the message deletes itself.
        TK_TRACE();
        if (listener && listener->m_activeCount.load() > 0) {
            m_pListener = listener;
            m_pImpl->post();
        } else {
            TK_LOG("Listener is not active, message ignored\n");
        }
    }
    delete this;
}

}  // namespace Toolkit
