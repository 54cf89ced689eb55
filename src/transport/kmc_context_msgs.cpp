// The context's catalogue operations and the expected certificate.
#include <string>

#include "base/shown_text.h"
#include "transport/cert_digest.h"
#include "transport/kmc_context.h"

const wchar_t* CKMContext::LoadMsgs()
{
    Load(nullptr, nullptr, m_strLang, m_strPlatform, m_strBrand);
    // The catalogue writes line breaks and kept blanks as escapes; "\n\n$e" marks an
    // ending that the texts do not show. The order matters: the escapes go first.
    ReplaceInMsgs(L"\\ ", L" ", 1, 1, 0);
    ReplaceInMsgs(L"\\n", L"\n", 1, 1, 0);
    ReplaceInMsgs(L"\n\n$e", L"", 1, 1, 0);
    // The page's name goes into texts that widgets show: one short line of it.
    return ReplaceInMsgs(L"%PRODUCTNAME", km::Shortened(m_strProductName), 1, 1, 0);
}

CString CKMContext::GetMsg(int id, int argc, ...)
{
    va_list arguments;
    va_start(arguments, argc);
    CString text = GetMsgV(id, argc, arguments);
    va_end(arguments);
    return text;
}

CString CKMContext::GetMsgV(int id, int argc, va_list arguments)
{
    std::wstring text = GetRawMsg(id);
    for (int i = 1; i <= argc; ++i) {
        const wchar_t* argument = va_arg(arguments, const wchar_t*);
        const std::wstring value = argument ? argument : L"";
        const std::wstring placeholder = L"$" + std::to_wstring(i);
        // Left to right; the inserted text is not scanned again in this pass.
        for (size_t at = text.find(placeholder); at != std::wstring::npos;
             at = text.find(placeholder, at + value.size())) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return CString(text.c_str(), static_cast<int>(text.size()));
}

int CKMContext::SetKMCert(CString text)
{
    m_strKMCert = text;
    m_strKMCertDigest = CertificateDigestText(text);
    return m_strKMCertDigest.GetLength();
}
