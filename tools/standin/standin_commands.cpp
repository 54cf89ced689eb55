/*
 * Reads the toolbar's commands from standard input, one per line, and turns each into a call on
 * the StandinController or a quit of the GLib loop. The constructor watches standard input through
 * a byte-level channel. Readable takes one line each time input is ready, strips the line end and
 * hands it to Run. Run splits the line into words, checks the argument shape each command needs,
 * and prints accepted commands as "STANDIN command ..." before acting. Lines that are not accepted
 * are reported on stderr and the watch goes on; it stops only at the end of input or on a read
 * failure.
 */
#include "standin_commands.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <vector>
#include <stdexcept>

#include "session/render/rc_image_renderer.h"
#include "standin_controller.h"

StandinCommands::StandinCommands(StandinController& controller, GMainLoop* loop)
    : m_controller(controller), m_pLoop(loop)
{
    m_pInput = g_io_channel_unix_new(STDIN_FILENO);
    // The destructor's unref must not close standard input, which the process still owns.
    g_io_channel_set_close_on_unref(m_pInput, FALSE);
    // Bytes as they come: a line that is not UTF-8 is just not a command.
    g_io_channel_set_encoding(m_pInput, nullptr, nullptr);
    // The source id is kept so the destructor can remove the watch; Readable sets it to 0 when it
    // returns FALSE, because GLib then removes the source itself.
    m_watch = g_io_add_watch(m_pInput, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), Readable, this);
}

StandinCommands::~StandinCommands()
{
    // Zero means the watch already ended, so there is nothing to remove.
    if (m_watch)
        g_source_remove(m_watch);
    g_io_channel_unref(m_pInput);
}

gboolean StandinCommands::Readable(GIOChannel* channel, GIOCondition, gpointer data)
{
    auto* self = static_cast<StandinCommands*>(data);
    gchar* text = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
    if (status != G_IO_STATUS_NORMAL) {
        g_free(text);
        // AGAIN means no whole line is ready yet, so the watch stays and waits for more input.
        if (status == G_IO_STATUS_AGAIN)
            return TRUE;
        // The end of the input, or an input that cannot be read: no more commands.
        self->m_watch = 0;
        return FALSE;
    }
    std::string line(text, length);
    g_free(text);
    // Both '\n' and '\r' are dropped, so "quit\r\n" from CRLF input still reads as "quit".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (!line.empty() && !self->Run(line)) {
        std::fprintf(stderr, "standin: unknown command: %s\n", line.c_str());
        std::fflush(stderr);
    }
    return TRUE;
}

namespace {

// A whole decimal number (no sign, no blanks around it).
bool Number(const std::string& word, unsigned long& value)
{
    // Only digits are allowed, so stoul never sees a sign or blanks.
    if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoul(word);
    return true;
}

// A decimal number of the 32 bits the host sent (signed or not); false otherwise.
bool ParseNumber(const std::string& text, int& value)
{
    // Eleven characters are enough for "-2147483648", the longest accepted form.
    if (text.empty() || text.size() > 11)
        return false;
    size_t used = 0;
    long long number = 0;
    try {
        number = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        return false;
    }
    // If used is short of the length, text followed the digits, as in "12x". Values from INT32_MIN
    // to UINT32_MAX pass; those above INT32_MAX wrap through uint32_t, so "4294967295" becomes -1.
    if (used != text.size() || number < INT32_MIN || number > static_cast<long long>(UINT32_MAX))
        return false;
    value = static_cast<int>(static_cast<uint32_t>(number));
    return true;
}

}  // namespace

bool StandinCommands::Run(const std::string& line)
{
    std::istringstream input(line);
    std::vector<std::string> words;
    for (std::string word; input >> word;)
        words.push_back(word);
    if (words.empty())
        return false;
    const std::string& command = words[0];
    const size_t count = words.size();
    std::vector<unsigned long> numbers;
    for (size_t i = 1; i < count; ++i) {
        unsigned long value = 0;
        if (Number(words[i], value))
            numbers.push_back(value);
    }
    // This is true only when every word after the command parsed as a number. The commands above
    // this check take other words; the ones below it rely on numbers[i] lining up with words[i +
    // 1].
    const bool allNumbers = numbers.size() == count - 1;
    auto echo = [&] {
        std::printf("STANDIN command %s\n", line.c_str());
        std::fflush(stdout);
    };

    if (command == "chat" && count > 1) {
        echo();
        // The text as typed after the command word and one blank.
        m_controller.Chat(line.substr(line.find(' ') + 1));
        return true;
    }
    if (command == "speed" && count == 2) {
        static const char* const kModes[] = {"auto", "fast", "slow"};
        for (int mode = 0; mode < 3; ++mode) {
            if (words[1] == kModes[mode]) {
                echo();
                m_controller.LinkSpeed(mode);
                return true;
            }
        }
        return false;
    }
    if (command == "answer" && count == 3) {
        int id = 0, value = 0;
        if (!ParseNumber(words[1], id) || !ParseNumber(words[2], value))
            return false;
        echo();
        m_controller.AnswerNotice(id, value);
        return true;
    }
    if (!allNumbers)
        return false;
    // Flag arguments here and below accept only 0 or 1.
    if (command == "syncclip" && count == 2 && numbers[0] <= 1) {
        echo();
        m_controller.SyncClipboard(numbers[0] == 1);
        return true;
    }
    if (command == "quality" && count == 2) {
        echo();
        m_controller.Quality(static_cast<int>(numbers[0]));
        return true;
    }
    if (command == "resolution" && count == 5) {
        echo();
        m_controller.Resolution(static_cast<DWORD>(numbers[0]), static_cast<DWORD>(numbers[1]),
                                static_cast<DWORD>(numbers[2]), static_cast<int>(numbers[3]));
        return true;
    }
    if (command == "onthefly" && count == 3 && numbers[1] <= 1) {
        echo();
        m_controller.OnTheFly(static_cast<DWORD>(numbers[0]), static_cast<DWORD>(numbers[1]));
        return true;
    }
    if (command == "magnifier" && count == 2 && numbers[0] <= 1) {
        echo();
        m_controller.Magnifier(numbers[0] == 1);
        return true;
    }
    if ((command == "autozoom" || command == "fullscreen") && count == 2 && numbers[0] <= 1) {
        echo();
        if (command == "autozoom")
            m_controller.SetAutoZoom(numbers[0] == 1);
        else
            m_controller.SetFullscreen(numbers[0] == 1);
        return true;
    }
    if (command == "failalloc" && count == 2 && numbers[0] <= 9) {
        echo();
        CRCImageRenderer::FailScreenAllocations(static_cast<int>(numbers[0]));
        return true;
    }
    // Three digits at most, so "150" passes and "1000" is refused.
    if (command == "zoom" && count == 2 && words[1].size() <= 3) {
        echo();
        // The renderer keeps the percentage within its range.
        m_controller.ChangeZoom(static_cast<int>(numbers[0]));
        return true;
    }
    // Each command left takes no arguments.
    if (count != 1)
        return false;
    if (command == "blur") {
        echo();
        m_controller.Blur();
        return true;
    }
    if (command == "layout") {
        // This prints the layout without an echo, unlike the other commands.
        m_controller.PrintLayout();
        return true;
    }
    if (command == "whiteboard") {
        echo();
        m_controller.WhiteBoard();
        return true;
    }
    if (command == "laser") {
        echo();
        m_controller.LaserPointer();
        return true;
    }
    if (command == "postpone") {
        echo();
        m_controller.Postpone();
        return true;
    }
    if (command == "ctrlaltdel") {
        echo();
        m_controller.CtrlAltDel();
        return true;
    }
    if (command == "quit") {
        echo();
        // Ending the loop makes main write the screen and close the display.
        g_main_loop_quit(m_pLoop);
        return true;
    }
    return false;
}
