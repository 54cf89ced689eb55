// CMsgMap: the loaded message catalogue as the connection context keeps it: one
// malloc'd Str text per message id (null for a message that no applicable block has).
// Loaded and rewritten on the GUI thread before any session thread starts; read-only
// (and then safe from any thread) afterwards.
#pragma once

class CMsgMap {
public:
    CMsgMap() = default;
    ~CMsgMap();
    CMsgMap(const CMsgMap&) = delete;
    CMsgMap& operator=(const CMsgMap&) = delete;

    // Frees every text and the array; the map is empty again.
    void Cleanup();
    // Loads the built-in catalogue for the language, platform and brand (null counts as
    // empty); the first two arguments are unused. Returns 1. A catalogue that cannot be
    // unpacked leaves the map empty, so every message reads as the empty text.
    int Load(const wchar_t* first, const wchar_t* second, const wchar_t* language, const wchar_t* platform,
             const wchar_t* brand);
    // StrReplace with these arguments over every loaded text, storing back the possibly
    // moved text. Returns what the last call returned (null when nothing was loaded).
    const wchar_t* ReplaceInMsgs(const wchar_t* find, const wchar_t* replacement, int caseSensitive, int all,
                                 int restart);
    // The text of message id; L"" (never null) outside 0..count-1 or for an absent
    // message. The map keeps ownership.
    const wchar_t* GetRawMsg(int id) const;
    int GetCount() const { return m_nCount; }

private:
    int m_nCount = 0;
    wchar_t** m_ppTexts = nullptr;
};
