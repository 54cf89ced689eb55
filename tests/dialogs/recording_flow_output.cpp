#include "recording_flow_output.h"

#include "toolkit/gui_thread.h"

namespace dialogs_test {

void RecordingFlowOutput::ConnectionOptionsChange(int elementId, bool ticked)
{
    Record("ConnectionOptionsChange " + std::to_string(elementId) + (ticked ? " 1" : " 0"));
}

void RecordingFlowOutput::OnCancel(int state) { Record("OnCancel " + std::to_string(state)); }

void RecordingFlowOutput::OnContinue(int state) { Record("OnContinue " + std::to_string(state)); }

void RecordingFlowOutput::OnShowDetails(int state) { Record("OnShowDetails " + std::to_string(state)); }

void RecordingFlowOutput::OnClose(int state) { Record("OnClose " + std::to_string(state)); }

void RecordingFlowOutput::OnShow(bool shown) { Record(shown ? "OnShow 1" : "OnShow 0"); }

std::vector<std::string> RecordingFlowOutput::Calls()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_calls;
}

void RecordingFlowOutput::Clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.clear();
}

void RecordingFlowOutput::Record(std::string report)
{
    if (!Toolkit::isGUIThread())
        report += " OFF-GUI-THREAD";
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.push_back(report);
    }
    if (onReport)
        onReport(report);
}

}  // namespace dialogs_test
