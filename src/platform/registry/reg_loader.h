// Reads the registry file: the main file, or the backup when the main one cannot be
// loaded. An XMLDocHandler that builds the key tree while the XML reader walks the text.
#pragma once

#include <string>

#include "platform/kernel/linked_value_list.h"
#include "platform/registry/xml_parser.h"

class RegKey;
class RegValue;

class RegLoader : public XMLDocHandler {
public:
    RegLoader(const wchar_t* mainPath, const wchar_t* backupPath);
    ~RegLoader() override;
    RegLoader(const RegLoader&) = delete;
    RegLoader& operator=(const RegLoader&) = delete;

    // The root of the first file that loads (the caller owns it), or null.
    RegKey* load();
    // One attempt; the root or null, with the reason logged.
    RegKey* tryToLoad(const wchar_t* path);
    // Parses text that is already in memory; throws XMLException. For the loader's own
    // attempts, tools and fuzzing.
    RegKey* loadText(const wchar_t* text, size_t length);

    // Whether the file exists but could not be loaded in the last load(): such a file
    // must be set aside before the registry writes its files.
    bool mainUnloadable() const { return m_bMainUnloadable; }
    bool backupUnloadable() const { return m_bBackupUnloadable; }

    void startElement(const wchar_t* name, const CMapStrStr& attributes) override;
    void endElement(const wchar_t* name) override;
    void startDocument() override;
    void endDocument() override;
    void text(const wchar_t* text) override;

    // The elements of the file, as an item of the loader's stack records them.
    enum ElementKind { kDocument, kKey, kDword, kQword, kString, kMultiString, kNestedString, kBinary };
    struct StackItem;

private:
    void clearStack();
    void pushItem(StackItem* item);
    StackItem* top() const;
    static void endBinaryGroup(StackItem* item);

    std::wstring m_mainPath;
    std::wstring m_backupPath;
    LinkedValueList<StackItem*> m_stack{20};
    int m_nTop = -1;  // list entry of the innermost open element
    int m_nKeyLevels = 0;  // key elements open
    RegKey* m_pRoot = nullptr;
    bool m_bMainUnloadable = false;
    bool m_bBackupUnloadable = false;
};
