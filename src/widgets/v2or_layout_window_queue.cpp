// Delivering a layout window's element messages. Any handler may delete the window, its
// whole context, or drain the queue again: after each delivery the loop reads only its
// locals (the monitored context pointer and the window's alive token) before it looks
// at the queue again.
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_window.h"

namespace {

// Ends a drain: the monitored pointer leaves a context that still exists, and the
// window, if it still exists, may be drained again.
class DrainScope {
public:
    DrainScope(V2ORInstanceGlobalData*& context, bool& draining, std::weak_ptr<const void> alive)
        : m_context(context), m_draining(draining), m_alive(std::move(alive))
    {
        m_context->RegisterMonitoredPointer(&m_context);
        m_draining = true;
    }
    ~DrainScope()
    {
        if (m_context)
            m_context->UnRegisterMonitoredPointer(&m_context);
        if (!m_alive.expired())
            m_draining = false;
    }
    DrainScope(const DrainScope&) = delete;
    DrainScope& operator=(const DrainScope&) = delete;

private:
    V2ORInstanceGlobalData*& m_context;
    bool& m_draining;
    std::weak_ptr<const void> m_alive;
};

}  // namespace

bool V2ORLayoutWindow::ProcessMessageQueue(bool& redraw)
{
    redraw = false;
    // A drain further up this window's stack goes on with the queue when this returns.
    if (m_bDraining || !m_pGlobalData)
        return false;
    V2ORInstanceGlobalData* context = m_pGlobalData;  // nulled if the context dies
    V2ORLayoutWindow* const self = this;              // only a key once handlers ran
    const auto token = aliveToken();
    DrainScope scope(context, m_bDraining, token);
    for (;;) {
        if (!context || !alive(token))
            return false;
        V2ORElementQueue* queue = context->GetWindowMessageQueue(self);
        if (!queue)
            return false;
        if (queue->empty())
            return true;
        const V2ORElementMessage message = queue->front();
        queue->pop();  // before delivery: a nested drain never sees it again
        if (message.element)
            redraw = message.element->CallUserEvent(message.type, message.flags, message.x, message.y) || redraw;
    }
}
