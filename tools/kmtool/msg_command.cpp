// kmtool msg [--lang L] [--brand B] [--platform P] ID | --all: prints catalogue
// messages as the built-in catalogue yields them for that selection, in UTF-8.
// --all prints "ID<TAB>TEXT" lines with line feeds inside a text written as \n.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/catalogue/message_catalogue.h"
#include "base/catalogue/message_catalogue_blob.h"
#include "base/utf8_text.h"
#include "command.h"

namespace {

// Only whole decimal text is accepted, within plus or minus 1e9 so the value fits in an int.
// "12x", "" and "0x1" fail.
bool ParseId(const char* text, int& id)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < -1000000000L || value > 1000000000L)
        return false;
    id = static_cast<int>(value);
    return true;
}

int RunMsg(std::span<char*> args)
{
    std::string language, brand, platform;
    bool all = false;
    int id = 0;
    const char* idText = nullptr;
    for (size_t i = 0; i < args.size(); ++i) {
        const char* arg = args[i];
        // A recognised option is mapped to the string it fills. A repeated option overwrites the
        // earlier value.
        std::string* value = std::strcmp(arg, "--lang") == 0       ? &language
                             : std::strcmp(arg, "--brand") == 0    ? &brand
                             : std::strcmp(arg, "--platform") == 0 ? &platform
                                                                   : nullptr;
        if (value) {
            // An option given as the last argument has no value, which is a usage error.
            if (++i == args.size())
                return KmUsageError(std::string(arg) + " needs a value");
            *value = args[i];
        } else if (std::strcmp(arg, "--all") == 0) {
            all = true;
        } else if (!idText && (arg[0] != '-' || ParseId(arg, id))) {
            idText = arg;
        } else {
            return KmUsageError(std::string("unexpected argument '") + arg + "'");
        }
    }
    // Exactly one of --all and an ID is required. The ID is parsed here because text without a
    // leading '-' was not parsed in the loop, so "abc" fails at this point.
    if (all == (idText != nullptr) || (idText && !ParseId(idText, id)))
        return KmUsageError("usage: msg [--lang L] [--brand B] [--platform P] ID|--all");

    km::MessageCatalogue catalogue;
    // An option that was not given is passed as the decoding of an empty string. A load error
    // prints the catalogue's error text and gives status 1, not 2.
    const km::CatalogueError error = catalogue.Load(km::DefaultMessageCatalogueBlob(), km::DecodeUtf8(language),
                                                    km::DecodeUtf8(platform), km::DecodeUtf8(brand));
    if (error != km::CatalogueError::None)
        return std::fprintf(stderr, "kmtool: %s\n", km::CatalogueErrorText(error)), 1;

    if (!all) {
        std::printf("%s\n", km::EncodeUtf8(catalogue.GetRawMsg(id)).c_str());
        return 0;
    }
    // Line feeds in each message are written as the two characters \n, so every message keeps to
    // one output line. For example, message 3 "a<LF>b" prints as "3<TAB>a\nb".
    for (int i = 0; i < catalogue.Count(); ++i) {
        std::string text = km::EncodeUtf8(catalogue.GetRawMsg(i));
        std::string line = std::to_string(i) + '\t';
        for (char c : text) {
            if (c == '\n')
                line += "\\n";
            else
                line += c;
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

const KmCommand kMsg{"msg", "msg [--lang L] [--brand B] [--platform P] ID|--all", RunMsg};

}  // namespace
