// The registry file's XML reader. The error texts below are those the registry has
// always logged (misspellings included), so they stay exactly as they are.
#include "platform/registry/xml_parser.h"

#include <climits>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/text/utf8_locale.h"

namespace {

// Thrown when the text ends before the outermost element has closed, which includes an empty or
// null text.
const wchar_t kMissingEndTag[] = L"Missing end tag";
// This message and the next differ only in spelling: this one for a character other than
// whitespace or '=' after an attribute name, the next for one other than whitespace or a quote
// after the '='.
const wchar_t kAttributeEqualsError[] = L"Error in attribte processing";
const wchar_t kAttributeQuoteError[] = L"Error in attribute processing";

// Classified in the emulation's own UTF-8 locale: the same file reads the same
// whatever locale the host process runs in.
bool IsSpace(wchar_t c) { return iswspace_l(static_cast<wint_t>(c), Utf8CtypeLocale()) != 0; }

bool EndsWith(const std::wstring& text, const wchar_t* suffix)
{
    size_t n = std::wcslen(suffix);
    // The size check comes first so that text.size() - n cannot wrap.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The character that "&name;" stands for.
wchar_t ResolveEntity(const std::wstring& name)
{
    // Only a lowercase x selects hex: "#x3C" and "#60" both give '<'.
    if (name.size() > 2 && name[0] == L'#' && name[1] == L'x')
        return static_cast<wchar_t>(std::wcstoul(name.c_str() + 2, nullptr, 16));
    if (name.size() > 1 && name[0] == L'#')
        return static_cast<wchar_t>(std::wcstoul(name.c_str() + 1, nullptr, 10));
    if (name == L"lt")
        return L'<';
    if (name == L"gt")
        return L'>';
    if (name == L"amp")
        return L'&';
    if (name == L"quot")
        return L'"';
    if (name == L"apos")
        return L'\'';
    if (name == L"nbsp")
        return 0x00A0;  // files written before the numeric form rely on it
    // run adds the position of the ';' that ended the reference.
    throw XMLException(L"Unkown entity: &" + name + L";");
}

// The state of one parse call.
class ParseRun {
public:
    explicit ParseRun(XMLDocHandler* handler) : m_handler(handler), m_attributes(0) {}

    void run(const wchar_t* text, size_t length)
    {
        m_handler->startDocument();
        bool previousWasCR = false;
        for (size_t i = 0; i < length; ++i) {
            wchar_t c = text[i];
            if (c == L'\n' && previousWasCR) {
                previousWasCR = false;
                continue;
            }
            previousWasCR = c == L'\r';
            if (c == L'\r' || c == L'\n') {
                c = L'\n';
                if (m_line < INT_MAX)
                    ++m_line;
                m_column = 0;
            } else if (m_column < INT_MAX) {
                ++m_column;
            }
            try {
                // Checked before dispatching, so the first character after the outermost end tag
                // ends the document and the rest is never parsed.
                if (m_state == XMLParser::Done) {
                    m_handler->endDocument();  // the rest of the text is ignored
                    return;
                }
                handle(c);
            } catch (const XMLException& e) {
                throw XMLException(e.getMessage(), m_line, m_column);
            }
        }
        if (m_state != XMLParser::Done)
            throw XMLException(kMissingEndTag, m_line, m_column);
        m_handler->endDocument();
    }

private:
    void push(XMLParser::Mode mode) { m_modes.push_back(mode); }

    XMLParser::Mode pop()
    {
        if (m_modes.empty())
            return XMLParser::Prolog;
        XMLParser::Mode mode = m_modes.back();
        m_modes.pop_back();
        return mode;
    }

    // Removes the attributes one by one: emptying the whole map would walk all its
    // buckets for every tag.
    void clearAttributes()
    {
        for (const std::wstring& name : m_attributeNames)
            m_attributes.Del(name.c_str());
        m_attributeNames.clear();
    }

    // Every caller clears the attributes right after this returns.
    void reportStart()
    {
        m_handler->startElement(m_tagName.c_str(), m_attributes);
    }

    void handle(wchar_t c)
    {
        switch (m_state) {
        case XMLParser::Prolog:
            if (c == L'<') {
                // Text is pushed so that, once the tag closes, parsing returns to collecting text.
                push(XMLParser::Text);
                m_state = XMLParser::TagStart;
            }
            break;
        case XMLParser::Text:
            if (c == L'<') {
                push(XMLParser::Text);
                if (!m_buffer.empty()) {
                    m_handler->text(m_buffer.c_str());
                    m_buffer.clear();
                }
                m_state = XMLParser::TagStart;
            } else if (c == L'&') {
                push(XMLParser::Text);
                m_entity.clear();
                m_state = XMLParser::Entity;
            } else {
                m_buffer += c;
            }
            break;
        // After the pop the character goes into m_buffer, which both callers, Text and AttrValue,
        // keep collecting into: "a&amp;b" becomes "a&b".
        case XMLParser::Entity:
            if (c == L';') {
                m_state = pop();
                m_buffer += ResolveEntity(m_entity);
                m_entity.clear();
            } else {
                m_entity += c;
            }
            break;
        case XMLParser::TagStart:
            if (c == L'/') {
                // push(pop()) leaves the saved mode for the tag's closing state to pop.
                push(pop());
                m_state = XMLParser::EndTag;
            } else if (c == L'?') {
                pop();
                m_buffer.clear();
                m_state = XMLParser::Skip;
            } else {
                push(pop());
                m_tagName.clear();
                clearAttributes();
                m_buffer += c;
                m_state = XMLParser::TagName;
            }
            break;
        case XMLParser::TagName:
            // These tests see the buffer before the current character: "<!--" arrives with "!-",
            // "<!DOCTYPE" with "!DOCTYP", "<![CDATA[" with "![CDATA".
            if (c == L'-' && m_buffer == L"!-") {
                m_state = XMLParser::Comment;
            } else if (c == L'/') {
                m_state = XMLParser::EmptyTagEnd;
            } else if (c == L'>') {
                if (m_tagName.empty())
                    m_tagName = m_buffer;
                m_buffer.clear();
                ++m_depth;
                reportStart();
                clearAttributes();
                m_tagName.clear();
                m_state = pop();
            } else if (c == L'E' && m_buffer == L"!DOCTYP") {
                m_buffer.clear();
                m_state = XMLParser::Skip;
            } else if (c == L'[' && m_buffer == L"![CDATA") {
                m_buffer.clear();
                m_state = XMLParser::CData;
            } else if (IsSpace(c)) {
                m_tagName = m_buffer;
                m_buffer.clear();
                m_state = XMLParser::InTag;
            } else {
                m_buffer += c;
            }
            break;
        case XMLParser::InTag:
            if (c == L'>') {
                m_state = pop();
                reportStart();
                ++m_depth;
                m_tagName.clear();
                clearAttributes();
            } else if (c == L'/') {
                m_state = XMLParser::EmptyTagEnd;
            } else if (!IsSpace(c)) {
                m_buffer += c;
                m_state = XMLParser::AttrName;
            }
            break;
        case XMLParser::AttrName:
            if (IsSpace(c) || c == L'=') {
                m_attributeName = m_buffer;
                m_buffer.clear();
                m_state = c == L'=' ? XMLParser::AttrQuote : XMLParser::AttrEquals;
            } else {
                m_buffer += c;
            }
            break;
        case XMLParser::AttrEquals:
            if (c == L'=')
                m_state = XMLParser::AttrQuote;
            else if (!IsSpace(c))
                throw XMLException(kAttributeEqualsError);
            break;
        case XMLParser::AttrQuote:
            if (c == L'"' || c == L'\'') {
                // Only the same quote closes the value, so in a='x"y' the double quote is kept.
                m_quote = c;
                m_state = XMLParser::AttrValue;
            } else if (!IsSpace(c)) {
                throw XMLException(kAttributeQuoteError);
            }
            break;
        case XMLParser::AttrValue:
            if (c == m_quote) {
                m_attributes.Set(m_attributeName.c_str(), m_buffer.c_str());
                m_attributeNames.push_back(m_attributeName);
                m_buffer.clear();
                m_state = XMLParser::InTag;
            } else if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r') {
                m_buffer += L' ';
            } else if (c == L'&') {
                push(XMLParser::AttrValue);
                m_entity.clear();
                m_state = XMLParser::Entity;
            } else {
                m_buffer += c;
            }
            break;
        // Reached from TagName for "<a/>", with the name still in m_buffer, and from InTag for "<a
        // x='1'/>"; start and end are reported together and m_depth is left alone.
        case XMLParser::EmptyTagEnd:
            if (c != L'>')
                throw XMLException(L"Expected > for tag: <" + m_tagName + L"/>");
            if (m_tagName.empty())
                m_tagName = m_buffer;
            reportStart();
            m_handler->endElement(m_tagName.c_str());
            if (m_depth == 0)
                m_handler->endDocument();
            m_buffer.clear();
            clearAttributes();
            m_tagName.clear();
            m_state = pop();
            break;
        case XMLParser::EndTag:
            if (c == L'>') {
                XMLParser::Mode previous = pop();
                std::wstring name;
                name.swap(m_buffer);
                long long depthBefore = m_depth--;
                m_handler->endElement(name.c_str());
                // In "<r><a></a></r>", "</a>" sees depth 2 and returns to the saved mode, while
                // "</r>" sees 1 and moves to Done. End tag names are not compared with start tags.
                m_state = depthBefore == 1 ? XMLParser::Done : previous;
            } else {
                m_buffer += c;
            }
            break;
        case XMLParser::Comment:
            // "<!-- x -->" reaches '>' with m_buffer "!- x --"; a '>' without "--" before it stays
            // in the comment.
            if (c == L'>' && EndsWith(m_buffer, L"--")) {
                m_buffer.clear();
                m_state = pop();
            } else {
                m_buffer += c;
            }
            break;
        case XMLParser::Skip:
            if (c == L'>') {
                XMLParser::Mode previous = pop();
                // A DOCTYPE or "<?...?>" read from the prolog returns to Prolog, so the whitespace
                // before the root tag is not collected as text.
                m_state = previous == XMLParser::Text ? XMLParser::Prolog : previous;
                m_buffer.clear();
            } else {
                m_buffer += c;
            }
            break;
        case XMLParser::CData:
            if (c == L'>' && EndsWith(m_buffer, L"]]")) {
                // "<![CDATA[a<b]]>" ends with m_buffer "a<b]]": the "]]" is cut and "a<b" goes to
                // the handler as a separate text call, with no entity resolution.
                m_buffer.resize(m_buffer.size() - 2);
                m_handler->text(m_buffer.c_str());
                m_buffer.clear();
                m_state = pop();
            } else {
                m_buffer += c;
            }
            break;
        case XMLParser::Done:
            break;  // handled before a character is dispatched
        }
    }

    XMLDocHandler* m_handler;
    XMLParser::Mode m_state = XMLParser::Prolog;
    // Stays tiny: every push is matched by a pop within the same tag or reference.
    std::vector<XMLParser::Mode> m_modes;
    // One accumulator for text, names, attribute values and skipped content; each state clears it
    // when it hands the content on.
    std::wstring m_buffer;
    std::wstring m_entity;
    // Stays empty for a tag without attributes, whose name '>' or "/>" then takes from m_buffer.
    std::wstring m_tagName;
    std::wstring m_attributeName;
    CMapStrStr m_attributes;
    std::vector<std::wstring> m_attributeNames;  // set since the last clear
    wchar_t m_quote = L'"';
    // Elements opened and not yet closed; "/>" tags never change it.
    long long m_depth = 0;
    int m_line = 1;
    int m_column = 0;
};

}  // namespace

void XMLParser::parse(const wchar_t* text)
{
    parse(text, text ? std::wcslen(text) : 0);
}

void XMLParser::parse(const wchar_t* text, size_t length)
{
    // A fresh ParseRun per call means no state carries over between parses; a null text counts as
    // empty whatever the length.
    ParseRun run(m_pHandler);
    run.run(text ? text : L"", text ? length : 0);
}
