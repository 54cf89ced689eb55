// Another program's copy larger than one X request (the owner hands it over in pieces,
// INCR) reaches the host whole through the product in the test browser, and the browser
// ends clean: its exit status is 0 also under LeakSanitizer, with GTK 2's own loss of the
// transfer's last, empty piece suppressed by name (tests/gui-leaks.supp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input_in_browser_fixture.h"
#include "support/xclip.h"

namespace {

// Above 1 MiB: xclip hands a text this large over in pieces (GTK's read of it takes the
// pieces' path, whose loss tests/gui-leaks.supp names).
constexpr size_t kLargeClipboardChars = (1 << 20) + 4096;

// Letters from a fixed sequence: a text the host can only match byte for byte if every
// piece arrived in its place.
std::string Letters(size_t count)
{
    std::string text(count, ' ');
    uint32_t state = 12345;
    for (char& c : text) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>('a' + (state >> 16) % 26);
    }
    return text;
}

// The programs started while it lives record whole stacks of their allocations: GLib and
// GTK keep no frame pointers, so under the sanitizers' fast unwinder a leak's stack ends
// in g_malloc, and no suppression by a GTK function's name can match it.
class WholeAllocationStacks {
public:
    WholeAllocationStacks()
    {
        const char* options = std::getenv("LSAN_OPTIONS");
        m_bHad = options != nullptr;
        if (m_bHad)
            m_before = options;
        setenv("LSAN_OPTIONS", (m_before.empty() ? "" : m_before + ":").append("fast_unwind_on_malloc=0").c_str(), 1);
    }
    ~WholeAllocationStacks()
    {
        if (m_bHad)
            setenv("LSAN_OPTIONS", m_before.c_str(), 1);
        else
            unsetenv("LSAN_OPTIONS");
    }
    WholeAllocationStacks(const WholeAllocationStacks&) = delete;
    WholeAllocationStacks& operator=(const WholeAllocationStacks&) = delete;

private:
    bool m_bHad = false;
    std::string m_before;
};

class ClipboardInBrowser : public InputInBrowser {
protected:
    WholeAllocationStacks wholeStacks;
};

TEST_F(ClipboardInBrowser, ACopyLargerThanOneXRequestReachesTheHostWholeAndTheBrowserEndsClean)
{
    const size_t utf16Bytes = (kLargeClipboardChars + 1) * 2;
    ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 300x200x32 frames=1",
                                  {"--session-step", "WANTCLIPBOARD max=" + std::to_string(2 * utf16Bytes)}));
    const std::string text = Letters(kLargeClipboardChars);
    km_test::XclipCopy copy(text);
    ASSERT_TRUE(copy.ok());

    const std::string clipboard = plugin_test::WaitForHostEvent(*browser, *host, "CLIPBOARD");
    ASSERT_FALSE(clipboard.empty()) << Tail();
    // "<connection> <format> <plain|zlib> <uncompressed size> <hex of the data>"
    char how[8] = {};
    unsigned connection = 0, format = 0;
    size_t size = 0;
    ASSERT_EQ(std::sscanf(clipboard.c_str(), "%u %u %7s %zu", &connection, &format, how, &size), 4)
        << clipboard.substr(0, 80);
    EXPECT_EQ(format, 13u);
    EXPECT_EQ(size, utf16Bytes);
    const size_t data = clipboard.rfind(' ') + 1;
    EXPECT_EQ(clipboard.size() - data, 2 * utf16Bytes);
    EXPECT_TRUE(clipboard.compare(data, std::string::npos, Utf16Hex(text)) == 0) << "the text came changed";

    browser->send("quit");
    EXPECT_FALSE(browser->waitFor("EMBEDHOST EXIT 0").empty()) << Tail();
    EXPECT_EQ(browser->waitForExit(), 0) << "the browser's end reported a fault (LeakSanitizer's report?)";
    EXPECT_TRUE(km_test::HostRecordIsSoundOnceEnded(*host, km_test::kProcessWaitMs)) << Tail();
    browser.reset();
}

}  // namespace
