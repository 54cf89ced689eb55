// A small event-driven XML reader for the registry file: one pass over already decoded
// wide text through a state machine, reporting start tags, end tags, text and the
// document's start and end to an XMLDocHandler. It is deliberately not a general XML
// processor: it matches no end tags against start tags (the handler does), checks no
// names, and knows no namespaces, DTDs or character sets. Errors are thrown as
// XMLException with the line and column of the character being handled.
#pragma once

#include <string>

#include "platform/maps/map_str_ptr.h"

class XMLException {
public:
    // Handlers throw with the default position; the parser fills in the character's.
    explicit XMLException(std::wstring message, int line = -1, int column = -1)
        : m_line(line), m_column(column), m_message(std::move(message))
    {
    }

    int getLine() const { return m_line; }
    int getColumn() const { return m_column; }
    const wchar_t* getMessage() const { return m_message.c_str(); }

private:
    int m_line;
    int m_column;
    std::wstring m_message;
};

// Implemented by the parser's user. The attribute map is valid during the call only.
class XMLDocHandler {
public:
    virtual ~XMLDocHandler() = default;
    virtual void startElement(const wchar_t* name, const CMapStrStr& attributes) = 0;
    virtual void endElement(const wchar_t* name) = 0;
    virtual void startDocument() = 0;
    virtual void endDocument() = 0;
    virtual void text(const wchar_t* text) = 0;
};

class XMLParser {
public:
    enum Mode {
        Prolog,
        Text,
        Entity,
        TagStart,
        TagName,
        InTag,
        AttrName,
        AttrEquals,
        AttrQuote,
        AttrValue,
        EmptyTagEnd,
        EndTag,
        Comment,
        Skip,
        CData,
        Done,
    };

    explicit XMLParser(XMLDocHandler* handler) : m_pHandler(handler) {}

    // Parses the NUL-terminated text; a null text counts as empty. Throws XMLException
    // (see the messages in xml_parser.cpp); other exceptions (out of memory) pass through.
    void parse(const wchar_t* text);
    // Counted form: the first length characters, NULs included.
    void parse(const wchar_t* text, size_t length);

private:
    XMLDocHandler* m_pHandler;
};
