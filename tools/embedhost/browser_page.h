// A page of the test browser: a text file, one directive a line, applied in order
// (blank lines and lines starting with "#" are skipped):
//   mime TYPE                      the type the page embeds
//   url ADDRESS                    the page's address, what "document.URL;" evaluates to
//   size W H                       the plug-in area (default 640 x 480)
//   param NAME VALUE               an embed parameter (VALUE is the rest of the line)
//   pref NAME int|string VALUE     a browser preference the plug-in may read
//   document-url string|int|fail   how the evaluation of the address answers
//   window-object none             the browser has no window object for the page
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tb {

struct Preference {
    std::string name;
    bool isInteger = false;
    int integer = 0;
    std::string text;
};

struct Page {
    enum class DocumentUrl { kString, kInteger, kFail };

    std::string mime;
    std::string url;
    int width = 640;
    int height = 480;
    std::vector<std::pair<std::string, std::string>> parameters;
    std::vector<Preference> preferences;
    DocumentUrl documentUrl = DocumentUrl::kString;
    bool windowObject = true;
};

// False with the reason (and the line) when the file cannot be read or a line is wrong.
bool ReadPage(const std::string& path, Page& page, std::string& error);
// The same for text in hand.
bool ParsePage(const std::string& text, Page& page, std::string& error);

}  // namespace tb
