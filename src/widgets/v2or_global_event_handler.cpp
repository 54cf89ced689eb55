/*
 * Events fan out to the listeners, and element searches fan out to the attached contexts. The
 * destructor makes each remaining context forget the handler, so none keeps a pointer to it.
 */
#include "widgets/v2or_global_event_handler.h"

#include "widgets/v2or_instance_global_data.h"

V2ORGlobalEventHandler::~V2ORGlobalEventHandler()
{
    for (V2ORInstanceGlobalData* data : m_contexts)
        data->ForgetGlobalEventHandler(this);
}

void V2ORGlobalEventHandler::SendEvent(unsigned id, unsigned event, unsigned long a, unsigned long b)
{
    for (IGlobalEventListenerInterface* listener : m_listeners)
        listener->OnGlobalEvent(id, event, a, b);
}

V2ORLayoutElement* V2ORGlobalEventHandler::GetElementControlByID(unsigned id, unsigned)
{
    // Contexts are searched in attach order, and the first match wins.
    for (V2ORInstanceGlobalData* data : m_contexts)
        if (V2ORLayoutElement* found = data->GetElementControlByID(id, 0))
            return found;
    return nullptr;
}
