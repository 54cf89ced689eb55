// A connecting dialog's owner that records every report, in order, as text
// ("ConnectionOptionsChange 103 1", "OnCancel 1", "OnShow 0"; off the GUI thread with
// " OFF-GUI-THREAD"). A test answers a report (deleting the dialog in answer to OnClose,
// say) through record.onCall.
#pragma once

#include <string>
#include <vector>

#include "dialogs/connecting_flow_output.h"
#include "support/call_record.h"

namespace dialogs_test {

class RecordingFlowOutput : public IConnectingFlowOutputInterface {
public:
    void ConnectionOptionsChange(int elementId, bool ticked) override;
    void OnCancel(int state) override;
    void OnContinue(int state) override;
    void OnShowDetails(int state) override;
    void OnClose(int state) override;
    void OnShow(bool shown) override;

    std::vector<std::string> Calls() { return record.Calls(); }

    km_test::CallRecord record;
};

}  // namespace dialogs_test
