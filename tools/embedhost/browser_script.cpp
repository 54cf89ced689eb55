#include "browser_script.h"

#include <glib.h>

#include <cstdio>
#include <cstring>

#include "browser_log.h"
#include "browser_table.h"

namespace tb {

namespace {

// Value of one hex digit in either case, or -1 so that callers can reject the escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A browser decodes "%XX" in a script address before running it; other "%" stay.
std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The '%' needs two more characters after it, so "%4" at the end or "%zz" is copied
        // through unchanged; "%41" becomes 'A' and i skips past both digits.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void AppendUtf8(std::string& out, uint32_t c)
{
    gchar bytes[6];
    // g_unichar_to_utf8 writes no terminator and returns the byte count, so exactly that many
    // bytes are appended.
    out.append(bytes, static_cast<size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), bytes)));
}

// Four hex digits at position.
std::optional<uint32_t> CodeUnit(const std::string& text, size_t position)
{
    // Fewer than four characters left, or any non-hex character among them, yields nothing; "00e9"
    // yields 0xE9.
    if (position + 4 > text.size())
        return std::nullopt;
    uint32_t unit = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int digit = HexValue(text[position + i]);
        if (digit < 0)
            return std::nullopt;
        unit = unit * 16 + static_cast<uint32_t>(digit);
    }
    return unit;
}

// A single-quoted literal at position; position moves past its closing quote.
std::optional<std::string> ReadLiteral(const std::string& text, size_t& position)
{
    // On failure, position may already have moved into the literal, so callers drop it rather than
    // retry from there.
    if (position >= text.size() || text[position] != '\'')
        return std::nullopt;
    ++position;
    std::string value;
    while (position < text.size()) {
        const char c = text[position];
        if (c == '\'') {
            ++position;
            return value;
        }
        if (c == '\n' || c == '\r')
            return std::nullopt;  // a literal cannot hold a line break
        if (c != '\\') {
            value += c;
            ++position;
            continue;
        }
        if (position + 1 >= text.size())
            return std::nullopt;
        const char escaped = text[position + 1];
        if (escaped == '\\' || escaped == '\'' || escaped == '"') {
            value += escaped;
            position += 2;
            continue;
        }
        if (escaped != 'u')
            return std::nullopt;
        std::optional<uint32_t> unit = CodeUnit(text, position + 2);
        if (!unit)
            return std::nullopt;
        // Skips the backslash, the 'u' and the four digits.
        position += 6;
        uint32_t character = *unit;
        if (character >= 0xD800 && character <= 0xDBFF) {
            std::optional<uint32_t> low;
            if (text.compare(position, 2, "\\u") == 0)
                low = CodeUnit(text, position + 2);
            if (!low || *low < 0xDC00 || *low > 0xDFFF)
                return std::nullopt;
            position += 6;
            character = 0x10000 + ((character - 0xD800) << 10) + (*low - 0xDC00);
        } else if (character >= 0xDC00 && character <= 0xDFFF) {
            return std::nullopt;
        }
        AppendUtf8(value, character);
    }
    // Text that ends before the closing quote fails.
    return std::nullopt;
}

// Matches part literally at position and moves past it; on a mismatch position is left where it
// was.
bool Expect(const std::string& text, size_t& position, const char* part)
{
    const size_t length = std::strlen(part);
    if (text.compare(position, length, part) != 0)
        return false;
    position += length;
    return true;
}

// The browser frees what it handed out or what the plug-in gave it.
void Release(Variant& value)
{
    // Going through the Browser makes a string it allocated leave the counted heap and makes an
    // object drop one reference.
    Browser::instance().releaseVariant(&value);
}

}  // namespace

bool IsScriptAddress(const std::string& address)
{
    // Only ASCII capitals are lowered before the comparison; sizeof includes the terminator, hence
    // the -1.
    static const char kScheme[] = "javascript:";
    if (address.size() < sizeof kScheme - 1)
        return false;
    for (size_t i = 0; i < sizeof kScheme - 1; ++i) {
        char c = address[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kScheme[i])
            return false;
    }
    return true;
}

std::optional<WindowOpen> ParseWindowOpen(const std::string& address)
{
    if (!IsScriptAddress(address))
        return std::nullopt;
    // Decoding happens after the scheme is cut off and before parsing, so %27 in the address acts
    // as a quote.
    const std::string script = PercentDecoded(address.substr(std::strlen("javascript:")));
    size_t position = 0;
    std::optional<std::string> url, target, features;
    // No whitespace is allowed anywhere, and the final size check rejects any trailing text, such
    // as a ';' after the ')'.
    if (!Expect(script, position, "window.open(") || !(url = ReadLiteral(script, position)) ||
        !Expect(script, position, ",") || !(target = ReadLiteral(script, position)) || !Expect(script, position, ",") ||
        !(features = ReadLiteral(script, position)) || !Expect(script, position, ")") || position != script.size())
        return std::nullopt;
    return WindowOpen{*url, *target, *features};
}

std::string DescribeVariant(const Variant& value)
{
    char number[64];
    switch (value.type) {
    case kVoid:
        return "void";
    case kNull:
        return "null";
    case kBool:
        return value.boolean ? "bool 1" : "bool 0";
    case kInt32:
        return "int " + std::to_string(value.integer);
    case kDouble:
        // %g drops trailing zeros, so 2.5 prints as "double 2.5" and 3.0 as "double 3".
        std::snprintf(number, sizeof number, "double %g", value.number);
        return number;
    case kString:
        // The string is taken by its length, not a terminator, and a null bytes pointer reads as
        // empty.
        return "string \"" + std::string(value.text.bytes ? value.text.bytes : "", value.text.length) + "\"";
    case kObject:
        return "object";
    }
    return "unknown";
}

std::string ScriptGet(Object* object, const std::string& name)
{
    // Starting as void means a getter that leaves result untouched is described as void and gives
    // Release nothing to free.
    Variant result{};
    result.type = kVoid;
    // A class without getProperty is reported as answer 0 instead of being called.
    const bool answer = object->objectClass->getProperty &&
                        object->objectClass->getProperty(object, Browser::instance().identifier(name), &result);
    const std::string value = DescribeVariant(result);
    Say("GET %s -> %d %s", name.c_str(), answer ? 1 : 0, value.c_str());
    // The description is taken before the release, which resets the variant to void.
    Release(result);
    return value;
}

void ScriptSet(Object* object, const std::string& name, const Variant& value)
{
    // The value stays the caller's and is not released here.
    const bool answer = object->objectClass->setProperty &&
                        object->objectClass->setProperty(object, Browser::instance().identifier(name), &value);
    Say("SET %s %s -> %d", name.c_str(), DescribeVariant(value).c_str(), answer ? 1 : 0);
}

void ScriptCall(Object* object, const std::string& name)
{
    Variant result{};
    result.type = kVoid;
    // Invoked with no arguments (nullptr, 0).
    const bool answer = object->objectClass->invoke &&
                        object->objectClass->invoke(object, Browser::instance().identifier(name), nullptr, 0, &result);
    Say("CALL %s -> %d %s", name.c_str(), answer ? 1 : 0, DescribeVariant(result).c_str());
    Release(result);
}

}  // namespace tb
