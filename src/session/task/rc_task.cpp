// CRCTask: construction, the start of a session, Kill and destruction, and the
// connecting dialog's log.
#include "session/task/rc_task.h"

#include <climits>
#include <cstdio>
#include <string>

#include "base/utf8_text.h"
#include "session/render/rc_image_renderer.h"
#include "session/render/render_canvas.h"
#include "session/task/rc_input_thread.h"
#include "session/session_controller.h"
#include "session/console/tc_image_renderer.h"
#include "toolkit/log.h"
#include "toolkit/messages/messages.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"

namespace {

// The number formed by the text's leading decimal digits (0 when there are none),
// saturated at INT_MAX.
int LeadingNumber(const CString& text)
{
    long long number = 0;
    for (int i = 0; i < text.GetLength() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        number = number * 10 + (text[i] - L'0');
        if (number > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(number);
}

// Catalogue texts of the dialog's banner.
constexpr int kMsgBannerProduct = 473;
constexpr int kMsgBannerVersion = 355;

}  // namespace

CRCTask::CRCTask(ISessionController* controller, CString)
    : m_pCtrl(controller),
      m_pOnTheFly(std::make_unique<CRCOnTheFlyHandler>(controller->GetSessionListener())),
      m_pHostLists(std::make_unique<HostListsHandover>(controller))
{
    ApplyStoredChoices();
    m_pMouseSender = std::make_unique<CRCMousePacketSender>();
    m_pMouseSender->Init(this);
    m_pInputThread = new CRCInputThread(this);
    const SessionParameters& parameters = Parameters();
    m_nLinkMode = parameters.m_nLinkMode;
    m_nQualityMode = parameters.m_nQualityMode;
    ParseRequestedScreen();
    m_Options.Reset();
    m_bPrinterEnabled = parameters.m_nPrinting;
    GetClientOptionAdvancedToolbar();
}

CRCTask::~CRCTask()
{
    Kill();
    m_pMouseSender.reset();
    {
        CSectionLock socket(m_csSocket);
        delete m_pSocket;
        m_pSocket = nullptr;
    }
    delete m_pInputThread;
    Toolkit::MessageConnectingDialogDestroyWindows destroyWindows;
    SendToController(destroyWindows);
    RemoveOverlays();
    // Nothing on the GUI thread reaches this session or its renderers from here on.
    if (IRenderCanvas* canvas = m_pCtrl->GetRenderCanvas())
        canvas->Detach(this);
    ForgetScreen();
    FreeConsole();
    m_pRenderer.reset();
}

CKMContext* CRCTask::Context() const
{
    return m_pCtrl->GetContext();
}

SessionParameters& CRCTask::Parameters() const
{
    return m_pCtrl->GetSessionParameters();
}

void CRCTask::ApplyStoredChoices()
{
    SessionParameters& parameters = Parameters();
    CString value;
    if (GetGlobalCookie(L"DorAvivConnDlgAutoClose", value))
        parameters.m_nConnDlgAutoClose = LeadingNumber(value);
    if (GetCookie(L"FullScreenPopup", value) && !value.IsEmpty() && LeadingNumber(value) == 0)
        parameters.m_bFullScreenPopup = 0;
    if (GetCookie(L"DorAvivNetSpeed", value)) {
        parameters.m_strNetSpeed = value;
        parameters.m_nLinkMode = 0;
        if (!value.IsEmpty()) {
            const int speed = LeadingNumber(value);
            if (speed <= 2)
                parameters.m_nLinkMode = 2;
            else if (speed == 3)
                parameters.m_nLinkMode = 1;
        }
    }
    if (GetCookie(L"QualityCtrl", value)) {
        parameters.m_strQualityCtrl = value;
        parameters.m_nQualityMode = 0;
        const int quality = LeadingNumber(value);
        if (!value.IsEmpty() && quality <= 4)
            parameters.m_nQualityMode = quality;
    }
    if (GetCookie(L"DorAvivScreenRes", value))
        parameters.m_strScreenRes = value;
    if (GetCookie(L"DorAvivScreenBits", value))
        parameters.m_strScreenBits = value;
    if (GetGlobalCookie(L"InactiveGrey", value))
        parameters.m_bInactiveGrey = LeadingNumber(value);
}

void CRCTask::ParseRequestedScreen()
{
    const SessionParameters& parameters = Parameters();
    const int blank = parameters.m_strScreenBits.Find(L' ');
    if (blank >= 0)
        m_nReqBits = LeadingNumber(parameters.m_strScreenBits.Left(blank));
    const int cross = parameters.m_strScreenRes.Find(L'x');
    if (cross >= 0) {
        m_nReqWidth = LeadingNumber(parameters.m_strScreenRes.Left(cross));
        m_nReqHeight = LeadingNumber(parameters.m_strScreenRes.Mid(cross + 1));
    }
}

int CRCTask::IsV4()
{
    return static_cast<unsigned>(m_nVersion.load()) - 1u < 2u;
}

int CRCTask::IsV5()
{
    return static_cast<unsigned>(m_nVersion.load()) - 3u < 2u;
}

bool CRCTask::SendToController(Toolkit::Message& message)
{
    Toolkit::MessageListener* listener = m_pCtrl ? m_pCtrl->GetSessionListener() : nullptr;
    return listener && message.sendTo(listener);
}

void CRCTask::SetDialogTitle(int id)
{
    Toolkit::MessageConnectingDialogSetTitle title(Context()->GetMsg(id));
    SendToController(title);
}

void CRCTask::SetDialogCaption(int id)
{
    Toolkit::MessageConnectingDialogSetCaption caption(Context()->GetMsg(id));
    SendToController(caption);
}

int CRCTask::Create()
{
    Toolkit::MessageConnectingDialogCreate create(&m_pConnDlg);
    const bool asksForOptions = SendToController(create);
    Run();
    if (!asksForOptions)
        StartUp();
    return 1;
}

void CRCTask::Run()
{
    m_nState = kStateConnecting;
    m_bCancel = 0;
    m_bHostWantsClipboard = 0;
    m_dwHostClipboardMax = 0;
    ForgetScreen();
}

void CRCTask::StartUp()
{
    Toolkit::MessageConnectingDialogStartup startup;
    SendToController(startup);
    CKMContext* context = Context();
    const SessionParameters& parameters = Parameters();
    WriteConsoleText(context->m_strProductName + L" " + context->GetMsg(kMsgBannerProduct));
    WriteConsoleText(parameters.m_strCopyright);
    WriteConsoleText(context->GetMsg(kMsgBannerVersion) + L" " + parameters.m_strMsgVersion + L".");
    m_bAutoClipboard = m_bSendClipboard;
    m_pInputThread->Start();
}

int CRCTask::Kill()
{
    m_bKilled = 1;
    StopDecoding();
    // From here the session thread's deliveries fail at once instead of waiting for
    // this thread, which is about to wait for it.
    if (Toolkit::MessageListener* listener = m_pCtrl ? m_pCtrl->GetSessionListener() : nullptr)
        listener->closeToWorkers();
    CancelHostClipboard();
    // The goodbye is queued, but nothing here waits on the host: a running session's
    // connection goes to a closer of its own, which lets what was queued go out and closes
    // it in order.
    if (m_nState == kStateRunning) {
        Disconnect(L"", false);
    } else {
        CloseSocketWithoutWaiting();
        Context()->DropConnection(1);
    }
    const int stopped = m_pInputThread->Stop();
    if (m_bHandingOver)
        FinishHandOver();
    return stopped;
}

void CRCTask::ConnLog(const wchar_t* text)
{
    // The host's and the page's texts come here too: the printed and logged line is cut
    // as the debug log cuts its wide lines; the dialog's log cuts what it shows.
    const CString line = CString(text ? text : L"").Left(static_cast<int>(Toolkit::kMaxWideLogCharacters));
    std::printf("%s\n", km::EncodeUtf8(line.GetString()).c_str());
    std::fflush(stdout);
    TK_LOG(L"%ls\n", line.GetString());
    WriteConsoleText(text);
}

void CRCTask::WriteConsoleText(CString text)
{
    Toolkit::MessageConnectingDialogWriteLog line(text);
    SendToController(line);
}
