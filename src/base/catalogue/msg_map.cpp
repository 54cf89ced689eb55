/*
 * Fills the map from the built-in catalogue. km::MessageCatalogue unpacks and merges the blob for
 * the language, platform and brand, and each non-empty text is then copied into its own Str block,
 * indexed by message id. Slots for absent texts stay null.
 */
#include "base/catalogue/msg_map.h"

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "base/catalogue/message_catalogue.h"
#include "base/catalogue/message_catalogue_blob.h"
#include "platform/text/str_lib.h"

CMsgMap::~CMsgMap()
{
    Cleanup();
}

void CMsgMap::Cleanup()
{
    for (int i = 0; i < m_nCount; ++i)
        StrFree(m_ppTexts[i]);
    std::free(m_ppTexts);
    m_ppTexts = nullptr;
    m_nCount = 0;
}

int CMsgMap::Load(const wchar_t*, const wchar_t*, const wchar_t* language, const wchar_t* platform,
                  const wchar_t* brand)
{
    // Frees the previous array first, so a reload does not leak it.
    Cleanup();
    km::MessageCatalogue catalogue;
    catalogue.Load(km::DefaultMessageCatalogueBlob(), language ? language : L"", platform ? platform : L"",
                   brand ? brand : L"");
    std::vector<std::wstring> texts = catalogue.TakeTexts();
    // A catalogue that cannot be unpacked yields no texts. The map then stays empty, yet Load
    // still returns 1.
    if (texts.empty())
        return 1;
    // calloc zeroes every slot, so an id skipped below (empty text or failed allocation) stays
    // null and GetRawMsg reads it as L"".
    auto** array = static_cast<wchar_t**>(std::calloc(texts.size(), sizeof(wchar_t*)));
    if (!array)
        return 1;
    for (size_t id = 0; id < texts.size(); ++id) {
        if (texts[id].empty())
            continue;
        // Texts are Str blocks so that StrReplace may grow them in place.
        wchar_t* text = StrAlloc(texts[id].size());
        if (!text)
            continue;  // out of memory: this message reads as empty
        std::wmemcpy(text, texts[id].c_str(), texts[id].size() + 1);
        array[id] = text;
    }
    m_ppTexts = array;
    m_nCount = static_cast<int>(texts.size());
    return 1;
}

const wchar_t* CMsgMap::ReplaceInMsgs(const wchar_t* find, const wchar_t* replacement, int caseSensitive, int all,
                                      int restart)
{
    const wchar_t* last = nullptr;
    for (int i = 0; i < m_nCount; ++i) {
        // Null slots are skipped, so absent messages stay absent. StrReplace may move the text, so
        // its result replaces the stored pointer.
        if (!m_ppTexts[i])
            continue;
        m_ppTexts[i] = StrReplace(m_ppTexts[i], find, replacement, caseSensitive, all, restart);
        last = m_ppTexts[i];
    }
    return last;
}

const wchar_t* CMsgMap::GetRawMsg(int id) const
{
    if (id < 0 || id >= m_nCount || !m_ppTexts[id])
        return L"";
    return m_ppTexts[id];
}
