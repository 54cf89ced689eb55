// The page's address as an instance keeps it (prefix, host, port), and the embed
// parameters as it parses them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plugin/document_address.h"
#include "plugin/gen_moz_plugin.h"

namespace {

TEST(DocUrl, SplitsThePageAddress)
{
    struct Case {
        const wchar_t* address;
        const wchar_t* prefix;
        const wchar_t* host;
        uint32_t port;
    };
    const Case cases[] = {
        {L"https://server:8443/page.html", L"https://", L"server", 8443},
        {L"https://server/page.html", L"https://", L"server", 443},
        {L"http://server/page.html", L"http://", L"server", 80},
        {L"HTTPS://server/page.html", L"HTTPS://", L"server", 443},
        {L"https://server/a:b", L"https://", L"server", 443},
        {L"https://user:secret@server:8443/page.html", L"https://", L"server", 8443},
        {L"https://user@server/page.html", L"https://", L"server", 443},
        {L"https://[::1]:8443/page.html", L"https://", L"::1", 8443},
        {L"https://[::1]/page.html", L"https://", L"::1", 443},
        {L"https://server?a=b:c", L"https://", L"server", 443},
        {L"https://server#top:1", L"https://", L"server", 443},
        {L"https://server:0/page.html", L"https://", L"server", 443},
        {L"https://server:70000/page.html", L"https://", L"server", 443},
        {L"http://server:abc/page.html", L"http://", L"server", 80},
        {L"http://server:/page.html", L"http://", L"server", 80},
        // A name outside ASCII in the form DNS resolves.
        {L"https://b\u00FCcher.example:444/", L"https://", L"xn--bcher-kva.example", 444},
        {L"https:server/page.html", L"", L"", 0},
        {L"about:blank", L"", L"", 0},
        {L"file:///home/page.html", L"file://", L"", 0},
        {L"", L"", L"", 0},
    };
    for (const Case& c : cases) {
        const DocumentAddress split = SplitDocumentAddress(c.address);
        EXPECT_EQ(split.prefix, c.prefix) << c.address;
        EXPECT_EQ(split.host, c.host) << c.address;
        EXPECT_EQ(split.port, c.port) << c.address;
    }
}

// The embed parameters: names lowered, the later of two duplicates wins, no entries for
// argc 0 or below, a null value is empty text.
TEST(PluginArguments, ParsesTheEmbedParameters)
{
    char lang[] = "Lang", langUpper[] = "LANG", de[] = "de", fr[] = "fr", sid[] = "SessionID", host[] = "http.host";
    char* names[] = {lang, langUpper, sid, host};
    char* values[] = {de, fr, nullptr, fr};
    for (int16 argc : {int16{0}, int16{-1}}) {
        GenMozPlugin plugin;
        plugin.parseArgs(NP_EMBED, argc, names, values);
        EXPECT_TRUE(plugin.GetArguments().empty()) << argc;
    }
    GenMozPlugin plugin;
    plugin.parseArgs(NP_EMBED, 4, names, values);
    const auto& arguments = plugin.GetArguments();
    EXPECT_EQ(arguments.size(), 3u);
    EXPECT_EQ(arguments.at(L"lang"), L"fr");
    EXPECT_EQ(arguments.at(L"sessionid"), L"");
    EXPECT_EQ(arguments.at(L"http.host"), L"fr");
    EXPECT_EQ(arguments.begin()->first, L"http.host") << "kept in ascending order of the name";
}

}  // namespace
