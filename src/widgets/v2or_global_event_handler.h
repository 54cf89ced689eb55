// V2ORGlobalEventHandler ties several UI contexts together (the controller makes one for
// the toolbar's and the notifications' contexts): every window passes each event it
// handles to SendEvent, and element searches run across the attached contexts.
#pragma once

#include <list>

class V2ORInstanceGlobalData;
class V2ORLayoutElement;

class IGlobalEventListenerInterface {
public:
    virtual void OnGlobalEvent(unsigned id, unsigned event, unsigned long a, unsigned long b) = 0;
    virtual ~IGlobalEventListenerInterface() = default;
};

class V2ORGlobalEventHandler {
public:
    V2ORGlobalEventHandler() = default;
    // The contexts still attached forget the handler.
    ~V2ORGlobalEventHandler();
    V2ORGlobalEventHandler(const V2ORGlobalEventHandler&) = delete;
    V2ORGlobalEventHandler& operator=(const V2ORGlobalEventHandler&) = delete;

    // Passes the event to every listener in list order. No operation adds a listener:
    // the list stays empty.
    void SendEvent(unsigned id, unsigned event, unsigned long a, unsigned long b);
    // The first element found by the attached contexts in attach order; null when none.
    V2ORLayoutElement* GetElementControlByID(unsigned id, unsigned);

    // Called by the contexts (SetGlobalEventHandler and their destructors).
    void AttachContext(V2ORInstanceGlobalData* data) { m_contexts.push_back(data); }
    void DetachContext(V2ORInstanceGlobalData* data) { m_contexts.remove(data); }
    const std::list<V2ORInstanceGlobalData*>& GetContexts() const { return m_contexts; }

private:
    std::list<IGlobalEventListenerInterface*> m_listeners;
    std::list<V2ORInstanceGlobalData*> m_contexts;
};
