// The stand-in's side of the host's notices and lists: each one printed as a line,
// message-box answers and the idle postponement sent back through the session.
#include <string>

#include "page_options.h"
#include "session/notification_base.h"
#include "session/notices/rc_onthefly.h"
#include "standin_controller.h"

void StandinController::AnswerNotice(int id, int value)
{
    if (CRCTask* task = m_pTask.load())
        task->RcMsgBoxDismissed(id, value);
}

void StandinController::Postpone()
{
    if (CRCTask* task = m_pTask.load())
        task->SendPOSTPONEPacket();
}

namespace {

// "[text]", built by appending (GCC 12 warns falsely about `"[" + std::string` once
// inlined at -O3).
std::string Bracketed(const std::string& text)
{
    std::string out = "[";
    out += text;
    out += ']';
    return out;
}

}  // namespace

// "<kind> <id>", then for kinds 1 and 2 "[title] [text]", then for kind 2 the button
// count and "value:label" of each of the four buttons.
bool StandinController::onSendNotification(NotificationBase* record)
{
    std::string line = std::to_string(record->m_nKind) + " " + std::to_string(record->m_dwId);
    if (record->m_nKind != NotificationBase::kKindClose)
    {
        line += ' ';
        line += Bracketed(tool::Utf8(record->m_strTitle));
        line += ' ';
        line += Bracketed(tool::Utf8(record->m_strText));
    }
    if (record->m_nKind == NotificationBase::kKindButtons) {
        line += ' ';
        line += std::to_string(record->m_nButtons);
        for (int i = 0; i < NotificationBase::kMaxButtons; ++i) {
            line += ' ';
            line += std::to_string(record->m_nValue[i]);
            line += ':';
            line += tool::Utf8(record->m_strLabel[i]);
        }
    }
    delete record;
    Print("onSendNotification", line);
    return true;
}

bool StandinController::onIddleImminent(DWORD seconds)
{
    Print("onIddleImminent", std::to_string(seconds));
    return true;
}

bool StandinController::onPermission(int permission)
{
    Print("onPermission", std::to_string(permission));
    return true;
}

bool StandinController::onOnTheFlyUpdateItem(CRCOnTheFlyItem* item)
{
    Print("onOnTheFlyUpdateItem", std::to_string(item->m_dwId) + " " + std::to_string(item->m_dwTicked) + " " +
                                      std::to_string(item->m_dwChangeable) + " [" + tool::Utf8(item->m_strLabel) +
                                      "]");
    return true;
}

bool StandinController::onToolbarRemoveMonitors()
{
    Print("onToolbarRemoveMonitors");
    return true;
}

bool StandinController::onToolbarAddMonitor(const wchar_t* name, long long key)
{
    Print("onToolbarAddMonitor", Bracketed(tool::Utf8(name)) + ' ' + std::to_string(key));
    return true;
}

bool StandinController::onToolbarCheckMonitor(DWORD index, bool checked)
{
    Print("onToolbarCheckMonitor", std::to_string(index) + " " + (checked ? "1" : "0"));
    return true;
}

bool StandinController::onToolbarRemoveAllTerminalServers()
{
    Print("onToolbarRemoveAllTerminalServers");
    return true;
}

bool StandinController::onToolbarAddTerminalServer(const wchar_t* text, LONG id)
{
    Print("onToolbarAddTerminalServer", Bracketed(tool::Utf8(text)) + ' ' + std::to_string(id));
    return true;
}
