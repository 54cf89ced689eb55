// The toolbar's owner as SetOutputTarget gives it to the handler: the controller, which
// the toolbar calls when the user acts. A null target is ignored with a log line and the
// one set before stays, so the toolbar never calls through a null owner and a later
// SetOutputTarget with the real owner still works. GUI thread only.
#pragma once

class IToolbarHandlerOutputInterface;

class ToolbarOutputTarget {
public:
    // Stores the target and answers true; null changes nothing and answers false. The
    // handler calls the target's LoadQuickLinksFromRegistry only after a true answer.
    bool Set(IToolbarHandlerOutputInterface* target);
    // Null until a target was set.
    IToolbarHandlerOutputInterface* Get() const { return m_pTarget; }
    explicit operator bool() const { return m_pTarget != nullptr; }
    IToolbarHandlerOutputInterface* operator->() const { return m_pTarget; }

private:
    IToolbarHandlerOutputInterface* m_pTarget = nullptr;  // not owned
};
