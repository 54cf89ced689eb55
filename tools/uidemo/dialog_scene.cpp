// The dialog scene: the connecting dialog centred in the host's container, on the page
// that --state names (default 1), for the computer that --machine names, with its
// details pane open with --details. The connection context reads the English catalogue
// and owns the dialog, as in the plug-in; the stages carry the marks the connection
// code gives them on the way to that page, and the log a few lines.
//
// Lines, besides the host's: "DIALOG <xid> <W> <H> <bottom height>" (the dialog's X
// window and its sizes), ELEMENT lines for the buttons 95-99 and 105, the check boxes
// 103 and 104, the machine name 113, the stages 88-92 and, last, the log 115, "OUTPUT <report> <argument>"
// for each report to the owner, "CONTEXT StartConnect" and "CONTEXT CancelConnect".
// Commands: "state N", "show N" (1 opens, 0 closes), "details" (the details button's
// release), "write TEXT...", "mark TYPE FLAG FLAG2" (a stage mark as the connection code
// gives it) and "status", which answers
// "STATUS state=N open=0|1 details=0|1 log=0|1 autoclose=0|1 text=<log with \r\n escaped>".
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/connecting_flow_output.h"
#include "dialogs/v2or_connecting_flow.h"
#include "scenes.h"
#include "transport/kmc_context.h"
#include "uidemo_host.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_edit.h"

namespace uidemo {

namespace {

// The connection context of the scene: the English texts; it prints the dialog's calls.
class SceneContext : public CKMContext {
public:
    explicit SceneContext(UiDemoHost& host) : m_host(host) { LoadMsgs(); }
    void StartConnect() override { m_host.say("CONTEXT StartConnect"); }
    void CancelConnect() override { m_host.say("CONTEXT CancelConnect"); }

private:
    UiDemoHost& m_host;
};

// The dialog's owner: prints every report.
class SceneOutput : public IConnectingFlowOutputInterface {
public:
    explicit SceneOutput(UiDemoHost& host) : m_host(host) {}
    void ConnectionOptionsChange(int elementId, bool ticked) override
    {
        m_host.say("OUTPUT ConnectionOptionsChange %d %d", elementId, ticked ? 1 : 0);
    }
    void OnCancel(int state) override { m_host.say("OUTPUT OnCancel %d", state); }
    void OnContinue(int state) override { m_host.say("OUTPUT OnContinue %d", state); }
    void OnShowDetails(int state) override { m_host.say("OUTPUT OnShowDetails %d", state); }
    void OnClose(int state) override { m_host.say("OUTPUT OnClose %d", state); }
    void OnShow(bool shown) override { m_host.say("OUTPUT OnShow %d", shown ? 1 : 0); }

private:
    UiDemoHost& m_host;
};

const unsigned kReportedElements[] = {95, 96, 97, 98, 99, 103, 104, 105, 113, 88, 89, 91, 90, 92, 115};
constexpr int kShowDetailsText = 332, kHideDetailsText = 176;

class DialogScene {
public:
    DialogScene(UiDemoHost& host, CConnectDlg::State state, const std::string& machine)
        : m_host(host), m_context(host), m_output(host), m_state(state), m_machine(machine)
    {
        host.addCommand("state", [this](const std::vector<std::string>& words) {
            if (m_flow && words.size() == 1)
                m_flow->SetState(static_cast<CConnectDlg::State>(std::atoi(words[0].c_str())));
        });
        host.addCommand("show", [this](const std::vector<std::string>& words) {
            if (m_flow && words.size() == 1)
                m_flow->Show(std::atoi(words[0].c_str()));
        });
        host.addCommand("details", [this](const std::vector<std::string>&) {
            if (m_flow)
                m_flow->ControlEventHandler(V2ORConnectingFlow::kDetailsID, ControlEventReleased, 0, 0);
        });
        host.addCommand("write", [this](const std::vector<std::string>& words) {
            std::string line;
            for (const std::string& word : words)
                line += (line.empty() ? "" : " ") + word;
            if (m_flow)
                m_flow->Write(CString(line.c_str()));
        });
        host.addCommand("mark", [this](const std::vector<std::string>& words) {
            if (m_flow && words.size() == 3)
                m_flow->SetIconState(static_cast<DWORD>(std::atoi(words[0].c_str())), std::atoi(words[1].c_str()),
                                     std::atoi(words[2].c_str()));
        });
        host.addCommand("status", [this](const std::vector<std::string>&) {
            if (m_flow)
                status();
        });
    }

    // Makes the dialog in the shown host (as the plug-in does in its shown area) and opens
    // it, waits until it is drawn, and prints where things are.
    void open(bool details)
    {
        m_flow = new V2ORConnectingFlow(nullptr, m_host.container(), &m_context, CString(m_machine.c_str()), m_state,
                                        nullptr);
        m_context.m_pConnectDlg = m_flow;  // the context owns it
        m_flow->SetOutputTarget(&m_output);
        m_flow->SetShowDetailsText(m_context.GetMsg(kShowDetailsText), m_context.GetMsg(kHideDetailsText));
        markStages(m_state);
        for (const wchar_t* line : {L"Connecting to the remote computer...", L"Connected to 192.0.2.10:443",
                                    L"Encryption: TLS 1.3, AES-256-GCM", L"Identity verified"})
            m_flow->Write(line);
        m_flow->Show(1);
        if (details)
            m_flow->ControlEventHandler(V2ORConnectingFlow::kDetailsID, ControlEventReleased, 0, 0);
        GtkWidget* area = *m_flow->GetStatusWindow();
        for (int round = 0; round < 400 && !(area->window && gdk_window_is_viewable(area->window)); ++round)
            gtk_main_iteration_do(FALSE), g_usleep(5000);
        m_host.settle();
        m_host.say("DIALOG %lu %d %d %d", static_cast<unsigned long>(GDK_WINDOW_XID(area->window)),
                   m_flow->DialogWidth(), m_flow->DialogHeight(), m_flow->BottomHeight());
        for (unsigned id : kReportedElements) {
            const V2ORLayoutElement* element = m_flow->GetStatusWindow()->GetElementControlByID(static_cast<int>(id));
            if (element)
                m_host.reportElement(id, element->m_nPosX, element->m_nPosY, element->m_nActualWidth,
                                     element->m_nActualHeight);
        }
    }

private:
    // The marks the connection code has given on the way to the page.
    void markStages(CConnectDlg::State state)
    {
        m_context.IconsReset();
        if (state == CConnectDlg::STATE_CONFIRM)
            return;
        m_context.IconsSocketConn();
        if (state == CConnectDlg::STATE_DISCONNECTED) {
            m_context.IconsError(0);
            return;
        }
        m_context.IconsEncrypt();
        if (state == CConnectDlg::STATE_READY) {
            m_context.IconsAuth();
            m_context.IconsOK();
        }
    }

    void status()
    {
        V2ORConnectionStatusWindow* window = m_flow->GetStatusWindow();
        auto* log = window ? dynamic_cast<V2OREdit*>(window->GetElementControlByID(V2ORConnectingFlow::kLogID))
                           : nullptr;
        GtkWidget* view = log ? log->getImpl()->getWindow() : nullptr;
        std::string text;
        if (log)
            for (wchar_t c : log->GetText())
                text += c == L'\r' ? std::string("\\r") : c == L'\n' ? std::string("\\n")
                                                                      : std::string(1, static_cast<char>(c));
        m_host.say("STATUS state=%d open=%d details=%d log=%d autoclose=%d text=%s", m_flow->GetState(),
                   m_flow->IsOpen() ? 1 : 0, m_flow->GetShowDetails(), view && gtk_widget_get_visible(view) ? 1 : 0,
                   m_flow->GetAutoClose(), text.c_str());
    }

    UiDemoHost& m_host;
    SceneContext m_context;  // owns the dialog
    SceneOutput m_output;
    CConnectDlg::State m_state;
    std::string m_machine;
    V2ORConnectingFlow* m_flow = nullptr;
};

}  // namespace

bool BuildDialogScene(UiDemoHost& host)
{
    const int state = std::atoi(host.option("state", "1").c_str());
    if (state < 0 || state > 3) {
        std::fprintf(stderr, "uidemo: --state takes 0 to 3\n");
        return false;
    }
    const std::string machine = host.option("machine", "WORKSTATION-42");
    DialogScene* scene =
        host.keep(std::make_unique<DialogScene>(host, static_cast<CConnectDlg::State>(state), machine));
    const bool details = host.hasOption("details");
    host.onReady([scene, details] { scene->open(details); });
    return true;
}

}  // namespace uidemo
