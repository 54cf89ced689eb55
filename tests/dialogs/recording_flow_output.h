// A connecting dialog's owner that records every report, in order, as text
// ("ConnectionOptionsChange 103 1", "OnCancel 1", "OnShow 0"). A report made off the GUI
// thread carries " OFF-GUI-THREAD". A test may answer a report (deleting the dialog in
// answer to OnClose, say) through onReport, which runs after the report is recorded.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dialogs/connecting_flow_output.h"

namespace dialogs_test {

class RecordingFlowOutput : public IConnectingFlowOutputInterface {
public:
    void ConnectionOptionsChange(int elementId, bool ticked) override;
    void OnCancel(int state) override;
    void OnContinue(int state) override;
    void OnShowDetails(int state) override;
    void OnClose(int state) override;
    void OnShow(bool shown) override;

    std::vector<std::string> Calls();
    void Clear();

    std::function<void(const std::string& report)> onReport;

private:
    void Record(std::string report);

    std::mutex m_lock;
    std::vector<std::string> m_calls;  // m_lock
};

}  // namespace dialogs_test
