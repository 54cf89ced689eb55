/*
 * Turns each report of the connecting dialog into one line of text added to the record, in call
 * order: the report's name, then its number, or 1 or 0 for a flag, so a test compares the whole
 * sequence as strings.
 */
#include "recording_flow_output.h"

namespace dialogs_test {

void RecordingFlowOutput::ConnectionOptionsChange(int elementId, bool ticked)
{
    record.Add("ConnectionOptionsChange " + std::to_string(elementId) + (ticked ? " 1" : " 0"));
}

void RecordingFlowOutput::OnCancel(int state) { record.Add("OnCancel " + std::to_string(state)); }

void RecordingFlowOutput::OnContinue(int state) { record.Add("OnContinue " + std::to_string(state)); }

void RecordingFlowOutput::OnShowDetails(int state) { record.Add("OnShowDetails " + std::to_string(state)); }

void RecordingFlowOutput::OnClose(int state) { record.Add("OnClose " + std::to_string(state)); }

void RecordingFlowOutput::OnShow(bool shown) { record.Add(shown ? "OnShow 1" : "OnShow 0"); }

}  // namespace dialogs_test
