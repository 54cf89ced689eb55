// The registry file's reader. Its error texts are those the registry has always logged.
#include "platform/registry/reg_loader.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/registry/reg_tree.h"
#include "platform/registry/registry.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"
#include "platform/text/utf8_locale.h"
#include "platform/system/winlog.h"

namespace {

const wchar_t kLoaderLogModule[] = L"RegLoader";
// A file nesting keys deeper than the registry keeps them is refused as damaged.
const wchar_t kTooDeep[] = L"Keys nested too deeply";

// Gives the end tag that closes each kind of element. A nested string closes with "string", just
// as a value string does.
const wchar_t* ElementName(RegLoader::ElementKind kind)
{
    switch (kind) {
    case RegLoader::kKey: return L"key";
    case RegLoader::kDword: return L"dword";
    case RegLoader::kQword: return L"qword";
    case RegLoader::kString:
    case RegLoader::kNestedString: return L"string";
    case RegLoader::kMultiString: return L"multi_string";
    case RegLoader::kBinary: return L"binary";
    case RegLoader::kDocument: break;
    }
    return L"";
}

// scanf's "%llx": optional blanks, sign and "0x"; 0 when nothing readable.
unsigned long long ReadHex(const wchar_t* text)
{
    if (!text)
        return 0;
    wchar_t* end = nullptr;
    // When no digit is readable, end stays at text and the result is 0. For example, "1f" gives 31
    // and "zz" gives 0.
    unsigned long long value = std::wcstoull(text, &end, 16);
    return end == text ? 0 : value;
}

bool FileExists(const std::wstring& path)
{
    char* narrow = StrEncodeUTF8(path.c_str());
    if (!narrow)
        return false;
    struct stat info;
    // Uses lstat, so a symbolic link counts as an existing file even when its target is missing. A
    // path that cannot be encoded counts as absent.
    bool exists = ::lstat(narrow, &info) == 0;
    StrFree(narrow);
    return exists;
}

// Copies the raw bytes of n wide characters. Callers pass the length plus one so that the
// terminator is copied too.
void AppendChars(std::vector<BYTE>& bytes, const wchar_t* text, size_t n)
{
    const BYTE* raw = reinterpret_cast<const BYTE*>(text);
    bytes.insert(bytes.end(), raw, raw + n * sizeof(wchar_t));
}

}  // namespace

// Describes one open element. Items are chained through below, with the innermost one at m_nTop.
struct RegLoader::StackItem {
    ElementKind kind = kDocument;
    RegKey* key = nullptr;
    RegValue* value = nullptr;
    bool attached = false;  // false: a duplicate (or the root), freed with the item unless kept
    DWORD number32 = 0;
    ULONGLONG number64 = 0;
    // The pieces of an element's text (split by comments or CDATA sections in a file
    // edited by hand) are joined: dword, qword, string and nested string collect them
    // here, binary carries a group of digits across pieces.
    std::wstring text;
    std::vector<BYTE> bytes;  // multi_string, binary
    int count = 0;            // text pieces (dword, qword, nested string)
    bool inGroup = false;     // binary: a group of digits is open
    unsigned group = 0;
    int below = -1;           // list entry of the enclosing element
};

RegLoader::RegLoader(const wchar_t* mainPath, const wchar_t* backupPath)
    : m_mainPath(mainPath ? mainPath : L""), m_backupPath(backupPath ? backupPath : L"")
{
}

RegLoader::~RegLoader()
{
    clearStack();
    delete m_pRoot;
}

// The unloadable flags are set only after a failed attempt, and only for a file that exists. For
// example, if the main file is missing and the backup is damaged, mainUnloadable is false,
// backupUnloadable is true, and the result is null.
RegKey* RegLoader::load()
{
    m_bMainUnloadable = m_bBackupUnloadable = false;
    if (RegKey* root = tryToLoad(m_mainPath.c_str()))
        return root;
    m_bMainUnloadable = FileExists(m_mainPath);
    winlog(WINLOG_ERROR, kLoaderLogModule, L"Trying backup config file");
    if (RegKey* root = tryToLoad(m_backupPath.c_str()))
        return root;
    m_bBackupUnloadable = FileExists(m_backupPath);
    winlog(WINLOG_ERROR, kLoaderLogModule, L"Loading backup config has also failed");
    return nullptr;
}

RegKey* RegLoader::tryToLoad(const wchar_t* path)
{
    winlog(WINLOG_INFO, kLoaderLogModule, L"Loading config from %S", path);
    // StrLoad gives null for a file that cannot be read, including one above its size limit.
    wchar_t* text = StrLoad(path);
    if (!text) {
        winlog(WINLOG_ERROR, kLoaderLogModule, L"Could not load file %S", path);
        return nullptr;
    }
    RegKey* root = nullptr;
    // Only XML errors are caught and logged here; any other exception reaches the caller. On
    // success the text is freed and the parsed root is returned.
    try {
        root = loadText(text, std::wcslen(text));
    } catch (const XMLException& e) {
        winlog(WINLOG_ERROR, kLoaderLogModule, L"XML error: #%d,%d %S", e.getLine(), e.getColumn(), e.getMessage());
    }
    StrFree(text);
    return root;
}

RegKey* RegLoader::loadText(const wchar_t* text, size_t length)
{
    // Drops whatever a previous parse left behind, so the same loader can be reused.
    clearStack();
    delete m_pRoot;
    m_pRoot = nullptr;
    try {
        XMLParser(this).parse(text, length);
    } catch (...) {
        clearStack();
        delete m_pRoot;
        m_pRoot = nullptr;
        throw;
    }
    clearStack();
    RegKey* root = m_pRoot;
    // Clearing m_pRoot hands the tree to the caller, so the destructor does not free it.
    m_pRoot = nullptr;
    return root;
}

void RegLoader::clearStack()
{
    // Innermost first, so an unattached key is freed after the items inside it.
    while (StackItem* item = top()) {
        m_stack.remove(m_nTop);
        m_nTop = item->below;
        if (!item->attached) {
            // The root is never attached to a parent, yet m_pRoot owns it, so it must not be freed
            // here.
            if (item->key != m_pRoot)
                delete item->key;
            delete item->value;
        }
        delete item;
    }
    m_nTop = -1;
    m_nKeyLevels = 0;
}

void RegLoader::endBinaryGroup(StackItem* item)
{
    if (item->inGroup)
        item->bytes.push_back(static_cast<BYTE>(item->group));
    item->inGroup = false;
    item->group = 0;
}

// Items sit in a linked list. The new item remembers the previous top so the stack can be popped
// without a search.
void RegLoader::pushItem(StackItem* item)
{
    item->below = m_nTop;
    m_nTop = m_stack.append(item);
}

RegLoader::StackItem* RegLoader::top() const { return m_nTop >= 0 ? m_stack.value(m_nTop) : nullptr; }

void RegLoader::startDocument()
{
    clearStack();
    // A document item always sits at the bottom of the stack, so top() is never null while a parse
    // runs.
    pushItem(new StackItem);
}

void RegLoader::endDocument()
{
    StackItem* item = top();
    // The document may end only when every element has been closed.
    if (!item || item->kind != kDocument || item->below >= 0)
        throw XMLException(L"Unexpected end of XML document");
}

void RegLoader::startElement(const wchar_t* name, const CMapStrStr& attributes)
{
    StackItem* parent = top();
    if (!parent)
        throw XMLException(L"Illegal tag type");
    ElementKind kind;
    // Only one top-level key is allowed: once m_pRoot is set, a second one falls through to
    // "Illegal tag type". Values may appear only inside a key, and a nested string only inside a
    // multi_string.
    if (parent->kind == kDocument && !m_pRoot && StrEq(name, L"key")) {
        kind = kKey;
    } else if (parent->kind == kKey) {
        if (StrEq(name, L"key"))
            kind = kKey;
        else if (StrEq(name, L"dword"))
            kind = kDword;
        else if (StrEq(name, L"qword"))
            kind = kQword;
        else if (StrEq(name, L"string"))
            kind = kString;
        else if (StrEq(name, L"multi_string"))
            kind = kMultiString;
        else if (StrEq(name, L"binary"))
            kind = kBinary;
        else
            throw XMLException(L"Illegal tag type");
    } else if (parent->kind == kMultiString && StrEq(name, L"string")) {
        kind = kNestedString;
    } else {
        throw XMLException(L"Illegal tag type");
    }

    const wchar_t* itemName = attributes.Get(L"name");
    if (kind != kNestedString && !itemName)
        throw XMLException(L"Attribute 'name' is missing");

    // The depth is checked before anything is allocated. m_nKeyLevels counts the key elements that
    // are still open.
    if (kind == kKey && m_nKeyLevels >= RegKey::kMaxLevels)
        throw XMLException(kTooDeep);

    StackItem* item = new StackItem;
    item->kind = kind;
    if (kind == kKey) {
        ++m_nKeyLevels;
        // The tstamp attribute is one 64-bit hex number that is split into the low and high
        // halves. For example, 100000002 gives low 2 and high 1; a missing tstamp gives 0.
        ULONGLONG stamp64 = ReadHex(attributes.Get(L"tstamp"));
        FILETIME stamp{static_cast<DWORD>(stamp64), static_cast<DWORD>(stamp64 >> 32)};
        item->key = new RegKey(itemName, stamp);
        if (parent->kind == kDocument)
            m_pRoot = item->key;
        else
            item->attached = parent->key->addKey(item->key) != 0;
    } else if (kind != kNestedString) {
        item->value = new RegValue(itemName);
        // A value with a duplicate name is parsed the same way and then dropped when its element
        // ends.
        item->attached = parent->key->addValue(item->value) != 0;
    }
    pushItem(item);
}

void RegLoader::text(const wchar_t* text)
{
    StackItem* item = top();
    if (!item)
        return;
    switch (item->kind) {
    case kDword:
    case kQword:
    case kString:
    case kNestedString:
        // Text split by comments or CDATA arrives in several calls. count records how many pieces
        // came, so that empty elements can be told apart.
        item->text += text;
        ++item->count;
        break;
    case kBinary:
        // Each non-blank character is one hex digit, and blanks close a group. A group keeps only
        // its last two digits, so "1 ab 123" gives the bytes 01, AB and 23.
        for (const wchar_t* p = text; *p; ++p) {
            const wchar_t c = *p;
            if (iswspace_l(static_cast<wint_t>(c), Utf8CtypeLocale())) {
                endBinaryGroup(item);
                continue;
            }
            unsigned digit;
            if (c >= L'0' && c <= L'9')
                digit = static_cast<unsigned>(c - L'0');
            else if (c >= L'a' && c <= L'f')
                digit = static_cast<unsigned>(c - L'a' + 10);
            else if (c >= L'A' && c <= L'F')
                digit = static_cast<unsigned>(c - L'A' + 10);
            else
                throw XMLException(L"Illegal hex character");
            item->group = ((item->group << 4) | digit) & 0xFF;
            item->inGroup = true;
        }
        break;
    case kDocument:
    case kKey:
    case kMultiString:
        break;  // white space between elements
    }
}

void RegLoader::endElement(const wchar_t* name)
{
    StackItem* item = top();
    if (!item || item->kind == kDocument || !StrEq(name, ElementName(item->kind)))
        throw XMLException(L"Illegal end tag");
    // A string value may be empty, but a number or a list entry needs at least one text piece.
    if ((item->kind == kDword || item->kind == kQword || item->kind == kNestedString) && item->count == 0)
        throw XMLException(L"No value");

    std::vector<BYTE> data;
    switch (item->kind) {
    case kDword:
        // The value is read as 64 bits and cut down to 32: "100000001" gives 1, and unreadable
        // text gives 0.
        item->number32 = static_cast<DWORD>(ReadHex(item->text.c_str()));
        item->value->setValue(REG_DWORD, reinterpret_cast<const BYTE*>(&item->number32), sizeof item->number32);
        break;
    case kQword:
        item->number64 = ReadHex(item->text.c_str());
        item->value->setValue(REG_QWORD, reinterpret_cast<const BYTE*>(&item->number64), sizeof item->number64);
        break;
    case kString:
        // The data include the terminator. With 4-byte characters, "ab" takes 3 characters, which
        // is 12 bytes.
        AppendChars(data, item->text.c_str(), item->text.size() + 1);
        item->value->setValue(REG_SZ, data.data(), static_cast<DWORD>(data.size()));
        break;
    case kMultiString: {
        // An empty list keeps its two terminators, so it stays an empty multi-string.
        size_t terminators = item->bytes.empty() ? 2 : 1;
        const wchar_t zeros[2] = {0, 0};
        AppendChars(item->bytes, zeros, terminators);
        item->value->setValue(REG_MULTI_SZ, item->bytes.data(), static_cast<DWORD>(item->bytes.size()));
        break;
    }
    case kBinary:
        // A group still open at the end tag becomes the last byte.
        endBinaryGroup(item);
        item->value->setValue(REG_BINARY, item->bytes.data(), static_cast<DWORD>(item->bytes.size()));
        break;
    case kNestedString: {
        // The entry goes into the bytes of the enclosing multi_string item, which is the item just
        // below it.
        StackItem* parent = item->below >= 0 ? m_stack.value(item->below) : nullptr;
        if (parent)
            AppendChars(parent->bytes, item->text.c_str(), item->text.size() + 1);
        break;
    }
    case kKey:
    case kDocument:
        break;
    }

    // The popped item is freed. Its key or value is freed too unless the tree or m_pRoot now owns
    // it.
    m_stack.remove(m_nTop);
    m_nTop = item->below;
    if (item->kind == kKey)
        --m_nKeyLevels;
    if (!item->attached && item->key != m_pRoot) {
        delete item->key;  // a duplicate sibling is dropped with its content
        delete item->value;
    }
    delete item;
}
