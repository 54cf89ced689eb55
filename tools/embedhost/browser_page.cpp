/*
 * Parses a page's text into a Page one line at a time: ParsePage drops a trailing carriage return,
 * skips blank and # lines, and passes each other line to ApplyLine, which takes the first word as
 * the directive and fills the matching field. The first line that is not understood stops the
 * parse and reports its number, and any fields set before it stay in the Page. ReadPage first
 * loads the whole file as text.
 */
#include "browser_page.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tb {

namespace {

// Rejects empty text, overflow (reported through errno), trailing characters and values outside
// low to high; for example "12x" fails at *end, and "0" fails when low is 1.
bool ParseInt(const std::string& text, long low, long high, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// The word at the front of rest, removed from it with the blank after it.
std::string TakeWord(std::string& rest)
{
    // Splits at the first space only. Without one, the whole rest becomes the word and rest is
    // left empty.
    const size_t end = rest.find(' ');
    std::string word = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    return word;
}

bool ApplyLine(std::string line, Page& page)
{
    const std::string directive = TakeWord(line);
    if (directive == "mime") {
        page.mime = line;
        return !line.empty();
    }
    if (directive == "url") {
        page.url = line;
        return true;
    }
    if (directive == "size") {
        const std::string width = TakeWord(line);
        // Both numbers must be in 1 to 10000, and the height is everything after the width, so
        // "size 640 480 1" fails.
        return ParseInt(width, 1, 10000, page.width) && ParseInt(line, 1, 10000, page.height);
    }
    if (directive == "param") {
        const std::string name = TakeWord(line);
        // The value keeps its inner blanks, because VALUE is the rest of the line.
        page.parameters.emplace_back(name, line);
        return !name.empty();
    }
    if (directive == "pref") {
        Preference preference;
        preference.name = TakeWord(line);
        const std::string kind = TakeWord(line);
        preference.text = line;
        preference.isInteger = kind == "int";
        if (preference.name.empty() || (kind != "int" && kind != "string"))
            return false;
        // The whole 32-bit int range is accepted; a string preference keeps only its text.
        if (preference.isInteger && !ParseInt(line, -2147483647L - 1, 2147483647L, preference.integer))
            return false;
        page.preferences.push_back(preference);
        return true;
    }
    if (directive == "document-url") {
        if (line == "string")
            page.documentUrl = Page::DocumentUrl::kString;
        else if (line == "int")
            page.documentUrl = Page::DocumentUrl::kInteger;
        else if (line == "fail")
            page.documentUrl = Page::DocumentUrl::kFail;
        else
            return false;
        return true;
    }
    if (directive == "window-object") {
        // Only the exact word "none" is accepted, and it sets windowObject to false.
        page.windowObject = line != "none";
        return line == "none";
    }
    return false;
}

}  // namespace

bool ParsePage(const std::string& text, Page& page, std::string& error)
{
    std::istringstream stream(text);
    int number = 0;
    for (std::string line; std::getline(stream, line);) {
        ++number;
        // Drops the carriage return so that files with CRLF line ends parse the same way.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (!ApplyLine(line, page)) {
            error = "page line " + std::to_string(number) + " not understood: " + line;
            return false;
        }
    }
    return true;
}

bool ReadPage(const std::string& path, Page& page, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot read the page " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParsePage(text.str(), page, error);
}

}  // namespace tb
