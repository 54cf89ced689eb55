// CRCTask: the client options and cookies kept in the user's registry under
// HKEY_CURRENT_USER\Software\<product>\Client\Options:
//   Options                      global cookies
//   Options\<machine>            "AdvancedToolbar"
//   Options\<machine>_<digest>   the three connect options and the per-host cookies
// The product word is "Zelvaro" for the brand "ZVR" (exactly) and "Kestrelmoorworks"
// otherwise; the digest is the context's text of the host certificate, so a host with a
// new certificate starts afresh while its machine's toolbar setting carries over.
// Nothing here is logged or reported: a key that cannot be opened reads as absent, one
// that cannot be created leaves the setting unstored.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/system/cfunctions.h"
#include "session/task/rc_task.h"
#include "session/session_controller.h"
#include "transport/kmc_context.h"

namespace {

// Access masks of the reads (KEY_READ) and of the writes (KEY_WRITE).
constexpr REGSAM kKeyRead = 0x20019;
constexpr REGSAM kKeyWrite = 0x20006;

// The connect-option ticks of the connecting dialog.
constexpr int kTickPrinter = 1;
constexpr int kTickClipboard = 2;
constexpr int kTickRemember = 4;

// An opened registry key, closed when it goes.
class OpenedKey {
public:
    OpenedKey() = default;
    ~OpenedKey()
    {
        if (m_key)
            cf.RegCloseKey(m_key);
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    bool OpenForReading(const CString& path)
    {
        return cf.RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, kKeyRead, &m_key) == ERROR_SUCCESS;
    }
    bool OpenForWriting(const CString& path)
    {
        return cf.RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, kKeyWrite, nullptr, &m_key, nullptr) ==
               ERROR_SUCCESS;
    }

    // A DWORD value: false when it is missing or its data does not fit 4 bytes.
    bool ReadDword(const wchar_t* name, DWORD& value) const
    {
        unsigned char data[4] = {};
        DWORD size = sizeof data;
        if (cf.RegQueryValueExW(m_key, name, nullptr, nullptr, data, &size) != ERROR_SUCCESS)
            return false;
        std::memcpy(&value, data, sizeof value);
        return true;
    }
    void WriteDword(const wchar_t* name, DWORD value) const
    {
        cf.RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }

    // A text value of 32-bit characters: false when it is missing or empty (no data at
    // all). The text ends at its first zero character or at the end of the data.
    bool ReadText(const wchar_t* name, CString& value) const
    {
        DWORD size = 0;
        if (cf.RegQueryValueExW(m_key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0)
            return false;
        std::vector<unsigned char> data(size);
        if (cf.RegQueryValueExW(m_key, name, nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS)
            return false;
        const size_t characters = std::min<size_t>(size, data.size()) / sizeof(wchar_t);
        std::vector<wchar_t> text(characters);
        std::memcpy(text.data(), data.data(), characters * sizeof(wchar_t));
        size_t length = 0;
        while (length < characters && text[length] != 0)
            ++length;
        value = CString(text.data(), static_cast<int>(length));
        return true;
    }
    // The text with its terminating zero character.
    void WriteText(const wchar_t* name, const CString& value) const
    {
        const DWORD size = static_cast<DWORD>((value.GetLength() + 1) * sizeof(wchar_t));
        cf.RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()), size);
    }

private:
    HKEY m_key = nullptr;
};

}  // namespace

CString CRCTask::OptionsKeyPath() const
{
    // lstrcmpW: the brand's case matters.
    const wchar_t* product = Context()->m_strBrand == L"ZVR" ? L"Zelvaro" : L"Kestrelmoorworks";
    return CString(L"Software\\") + product + L"\\Client\\Options";
}

CString CRCTask::MachineKeyPath() const
{
    // The registry splits paths at both slashes: the machine name stays one key level.
    CString machine = Parameters().m_strMachine;
    machine.Replace(L'\\', L'_');
    machine.Replace(L'/', L'_');
    return OptionsKeyPath() + L"\\" + machine;
}

CString CRCTask::HostKeyPath() const
{
    return MachineKeyPath() + L"_" + Context()->m_strKMCertDigest;
}

int CRCTask::GetClientOptions()
{
    m_bSendPrinter = 1;
    m_bSendClipboard = 1;
    m_bPrinterEnabled = 1;
    OpenedKey key;
    if (!key.OpenForReading(HostKeyPath()))
        return 0;
    int result = 1;
    struct Option {
        const wchar_t* name;
        int* flag;
    };
    const Option options[] = {
        {L"SendPrinter", &m_bSendPrinter}, {L"SendClipboard", &m_bSendClipboard}, {L"PrinterEnabled", &m_bPrinterEnabled}};
    for (const Option& option : options) {
        DWORD value = 0;
        if (key.ReadDword(option.name, value))
            *option.flag = value != 0;
        else
            result = 0;
    }
    return result;
}

int CRCTask::ProcessSelectedOptions()
{
    int ticks = 0;
    int handled = 0;
    m_pCtrl->On_WM_CONNECTINGDLG_GETSETTINGS(0, &ticks, 0, &handled);
    m_bSendPrinter = (ticks & kTickPrinter) != 0;
    m_bSendClipboard = (ticks & kTickClipboard) != 0;
    m_bRemember = (ticks & kTickRemember) != 0;
    return SaveClientOptions();
}

int CRCTask::SaveClientOptions()
{
    if (!m_bRemember)
        return 0;
    OpenedKey key;
    if (!key.OpenForWriting(HostKeyPath()))
        return 0;
    key.WriteDword(L"SendPrinter", m_bSendPrinter ? 1 : 0);
    key.WriteDword(L"SendClipboard", m_bSendClipboard ? 1 : 0);
    key.WriteDword(L"PrinterEnabled", Parameters().m_nPrinting ? 1 : 0);
    return 1;
}

int CRCTask::GetClientOptionAdvancedToolbar()
{
    OpenedKey key;
    if (!key.OpenForReading(MachineKeyPath()))
        return 0;
    DWORD value = 0;
    if (!key.ReadDword(L"AdvancedToolbar", value))
        return 0;
    m_bAdvancedToolbar = value != 0;
    return 1;
}

void CRCTask::SaveClientOptionAdvancedToolbar()
{
    if (!m_bRemember)
        return;
    OpenedKey key;
    if (key.OpenForWriting(MachineKeyPath()))
        key.WriteDword(L"AdvancedToolbar", m_bAdvancedToolbar ? 1 : 0);
}

int CRCTask::GetCookie(CString name, CString& value)
{
    OpenedKey key;
    return key.OpenForReading(HostKeyPath()) && key.ReadText(name, value);
}

void CRCTask::SetCookie(CString name, CString value)
{
    OpenedKey key;
    if (key.OpenForWriting(HostKeyPath()))
        key.WriteText(name, value);
}

int CRCTask::GetGlobalCookie(CString name, CString& value)
{
    {
        OpenedKey key;
        if (key.OpenForReading(OptionsKeyPath()) && key.ReadText(name, value))
            return 1;
    }
    return GetCookie(name, value);
}

void CRCTask::SetGlobalCookie(CString name, CString value)
{
    OpenedKey key;
    if (key.OpenForWriting(OptionsKeyPath()))
        key.WriteText(name, value);
}
