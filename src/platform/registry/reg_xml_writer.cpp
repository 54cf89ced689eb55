// Writes the registry tree as the file's XML text, without recursion so that a deep
// tree cannot exhaust the writer thread's stack.
#include "platform/registry/reg_xml_writer.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/registry/reg_tree.h"
#include "platform/registry/registry.h"

namespace {

void AppendAscii(std::wstring& out, const char* text)
{
    for (; *text; ++text)
        out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
}

// Caps the indentation at kRegMaxIndent tabs, so a key at depth 20 gets 16 tabs, the same as one
// at depth 16.
void Indent(std::wstring& out, size_t depth) { out.append(depth < kRegMaxIndent ? depth : kRegMaxIndent, L'\t'); }

// Element text ends at the first NUL within the length.
size_t TextLength(const wchar_t* text, size_t maxChars)
{
    // Stops at maxChars when no NUL comes first, so data without a terminator are never read past
    // their length.
    size_t n = 0;
    while (n < maxChars && text[n])
        ++n;
    return n;
}

// The name is escaped as an attribute, so tabs and line breaks in it survive a reread. The element
// is left open with no line break, so its content follows on the same line.
void OpenNamed(std::wstring& out, const wchar_t* element, const wchar_t* name)
{
    out += L'<';
    out += element;
    out += L" name=\"";
    RegAppendEscaped(out, name, std::wcslen(name), true);
    out += L"\">";
}

// The fewest characters a value's data take in the text.
size_t LeastChars(const RegValue* value)
{
    // A lower bound, not the exact size. Binary takes three characters per byte ("%02x "), so 1000
    // bytes need at least 3000. For the other types it is one character per wide character, so a
    // 1000-byte string needs at least 500.
    const size_t length = value->getLength();
    return value->getType() == REG_BINARY ? 3 * length : length / sizeof(wchar_t);
}

void WriteValue(std::wstring& out, const RegValue* value, size_t depth)
{
    const BYTE* data = value->getData();
    DWORD length = value->getLength();
    // Textual data are copied out: the inline buffer has no wide-character alignment.
    std::vector<wchar_t> chars(length / sizeof(wchar_t) + 1, 0);
    if (length >= sizeof(wchar_t))
        std::memcpy(chars.data(), data, (length / sizeof(wchar_t)) * sizeof(wchar_t));
    size_t charCount = length / sizeof(wchar_t);
    char number[32];
    switch (value->getType()) {
    case REG_SZ:
        Indent(out, depth);
        OpenNamed(out, L"string", value->getName());
        RegAppendEscaped(out, chars.data(), TextLength(chars.data(), charCount), false);
        out += L"</string>\n";
        break;
    case REG_DWORD: {
        DWORD number32;
        std::memcpy(&number32, data, sizeof number32);
        // Lowercase hex with a 0x prefix and no padding, e.g. 255 becomes 0xff.
        std::snprintf(number, sizeof number, "0x%x", static_cast<unsigned>(number32));
        Indent(out, depth);
        OpenNamed(out, L"dword", value->getName());
        AppendAscii(out, number);
        out += L"</dword>\n";
        break;
    }
    case REG_QWORD: {
        ULONGLONG number64;
        std::memcpy(&number64, data, sizeof number64);
        std::snprintf(number, sizeof number, "0x%llx", static_cast<unsigned long long>(number64));
        Indent(out, depth);
        OpenNamed(out, L"qword", value->getName());
        AppendAscii(out, number);
        out += L"</qword>\n";
        break;
    }
    case REG_BINARY:
        Indent(out, depth);
        OpenNamed(out, L"binary", value->getName());
        for (DWORD i = 0; i < length; ++i) {
            // Two hex digits and a space per byte, e.g. bytes 0x0a 0xff give "0a ff ". This is the
            // three characters per byte that LeastChars counts.
            std::snprintf(number, sizeof number, "%02x ", static_cast<unsigned>(data[i]));
            AppendAscii(out, number);
        }
        out += L"</binary>\n";
        break;
    case REG_MULTI_SZ:
        Indent(out, depth);
        OpenNamed(out, L"multi_string", value->getName());
        out += L'\n';
        // Walks the NUL-separated strings, moving start past each string and its terminator. For
        // "a\0bc\0\0" (6 characters) it writes "a", moves to 2, writes "bc", moves to 5, then
        // finds length 0 and stops.
        for (size_t start = 0; start < charCount;) {
            size_t n = TextLength(chars.data() + start, charCount - start);
            if (n == 0)
                break;  // an empty string ends the list
            Indent(out, depth + 1);
            out += L"<string>";
            RegAppendEscaped(out, chars.data() + start, n, false);
            out += L"</string>\n";
            start += n + 1;
        }
        Indent(out, depth);
        out += L"</multi_string>\n";
        break;
    default:
        break;  // a value that never took data has nothing to keep
    }
}

void OpenKey(std::wstring& out, const RegKey* key, size_t depth)
{
    const FILETIME& stamp = key->getStamp();
    // Joins the two FILETIME halves into one 64-bit count. It is written as 16 zero-padded hex
    // digits, so every stamp has the same width.
    unsigned long long stamp64 =
        (static_cast<unsigned long long>(stamp.dwHighDateTime) << 32) | stamp.dwLowDateTime;
    char number[32];
    std::snprintf(number, sizeof number, "%016llx", stamp64);
    Indent(out, depth);
    out += L"<key name=\"";
    RegAppendEscaped(out, key->getName(), std::wcslen(key->getName()), true);
    out += L"\" tstamp=\"";
    AppendAscii(out, number);
    out += L"\">\n";
}

}  // namespace

void RegAppendEscaped(std::wstring& out, const wchar_t* text, size_t length, bool attribute)
{
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = text[i];
        switch (c) {
        case L'"': out += L"&quot;"; break;
        case L'&': out += L"&amp;"; break;
        case L'\'': out += L"&apos;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case 0x00A0: out += L"&#160;"; break;
        case L'\r': out += L"&#13;"; break;
        case L'\t':
            if (attribute)
                out += L"&#9;";
            else
                out += c;
            break;
        case L'\n':
            if (attribute)
                out += L"&#10;";
            else
                out += c;
            break;
        default: out += c; break;
        }
    }
}

bool RegWriteXml(const RegKey* root, std::wstring& out, size_t maxChars)
{
    // Cleared first, so a false return leaves only a prefix of the file text in out.
    out.clear();
    out += L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    // With no root the text is just the declaration line.
    if (!root)
        return out.size() <= maxChars;
    // Each frame is a key whose start line is written; next is the list entry of the
    // subkey to visit next (-1 once the subkeys are done).
    struct Frame {
        const RegKey* key;
        int next;
    };
    // An explicit stack replaces recursion; a frame's depth is its position, so the root is at
    // depth 0.
    std::vector<Frame> stack;
    OpenKey(out, root, 0);
    stack.push_back({root, root->subkeys().first()});
    while (!stack.empty()) {
        // Checked on every step, so a huge tree stops soon after passing the limit instead of
        // being written out in full.
        if (out.size() > maxChars)
            return false;
        Frame& frame = stack.back();
        size_t depth = stack.size() - 1;
        const LinkedValueList<RegKey*>& subkeys = frame.key->subkeys();
        // Subkeys come before values. Each child's element is opened and pushed before its
        // parent's values are written. So for a root with child A and value v the order is: root's
        // start line, A's whole element, v, root's closing tag.
        if (frame.next >= 0) {
            const RegKey* child = subkeys.value(frame.next);
            // Advanced before the push, so once the child's frame is popped the parent resumes at
            // the next sibling.
            frame.next = subkeys.next(frame.next);
            // Deleted subkeys remain in the list until freed, but they are not written.
            if (child->isDeleted())
                continue;
            OpenKey(out, child, depth + 1);
            stack.push_back({child, child->subkeys().first()});  // frame is not used after this
            continue;
        }
        const LinkedValueList<RegValue*>& values = frame.key->values();
        for (int i = values.first(); i >= 0; i = values.next(i)) {
            // out.size() is at most maxChars here, checked at the loop top and after each value,
            // so the room computed below never wraps around.
            const RegValue* value = values.value(i);
            // A huge value is not expanded into text that could not be written anyway.
            if (LeastChars(value) > maxChars - out.size())
                return false;
            WriteValue(out, value, depth + 1);
            if (out.size() > maxChars)
                return false;
        }
        // Closing tag at the key's own depth, after all its subkeys and values.
        Indent(out, depth);
        out += L"</key>\n";
        stack.pop_back();
    }
    // Also covers the closing tags written after the last check in the loop.
    return out.size() <= maxChars;
}
