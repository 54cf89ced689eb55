#include "standin_commands.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "session/rc_image_renderer.h"
#include "standin_controller.h"

StandinCommands::StandinCommands(StandinController& controller, GMainLoop* loop)
    : m_controller(controller), m_pLoop(loop)
{
    m_pInput = g_io_channel_unix_new(STDIN_FILENO);
    g_io_channel_set_close_on_unref(m_pInput, FALSE);
    // Bytes as they come: a line that is not UTF-8 is just not a command.
    g_io_channel_set_encoding(m_pInput, nullptr, nullptr);
    m_watch = g_io_add_watch(m_pInput, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), Readable, this);
}

StandinCommands::~StandinCommands()
{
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
        if (status == G_IO_STATUS_AGAIN)
            return TRUE;
        // The end of the input, or an input that cannot be read: no more commands.
        self->m_watch = 0;
        return FALSE;
    }
    std::string line(text, length);
    g_free(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (!line.empty() && !self->Run(line)) {
        std::fprintf(stderr, "standin: unknown command: %s\n", line.c_str());
        std::fflush(stderr);
    }
    return TRUE;
}

bool StandinCommands::Run(const std::string& line)
{
    std::istringstream words(line);
    std::string command, argument, extra;
    words >> command >> argument;
    if (words >> extra)
        return false;
    if (command == "syncclip" && (argument == "0" || argument == "1")) {
        std::printf("STANDIN command %s\n", line.c_str());
        std::fflush(stdout);
        m_controller.SyncClipboard(argument == "1");
        return true;
    }
    const bool flag = argument == "0" || argument == "1";
    if ((command == "autozoom" || command == "fullscreen") && flag) {
        std::printf("STANDIN command %s\n", line.c_str());
        std::fflush(stdout);
        if (command == "autozoom")
            m_controller.SetAutoZoom(argument == "1");
        else
            m_controller.SetFullscreen(argument == "1");
        return true;
    }
    if (command == "failalloc" && argument.size() == 1 && argument[0] >= '0' && argument[0] <= '9') {
        std::printf("STANDIN command %s\n", line.c_str());
        std::fflush(stdout);
        CRCImageRenderer::FailScreenAllocations(argument[0] - '0');
        return true;
    }
    if (command == "zoom" && !argument.empty() && argument.size() <= 3 &&
        argument.find_first_not_of("0123456789") == std::string::npos) {
        std::printf("STANDIN command %s\n", line.c_str());
        std::fflush(stdout);
        // The renderer keeps the percentage within its range.
        m_controller.ChangeZoom(std::stoi(argument));
        return true;
    }
    if (command == "blur" && argument.empty()) {
        std::printf("STANDIN command %s\n", line.c_str());
        std::fflush(stdout);
        m_controller.Blur();
        return true;
    }
    if (command == "layout" && argument.empty()) {
        m_controller.PrintLayout();
        return true;
    }
    if (command == "quit" && argument.empty()) {
        std::printf("STANDIN command %s\n", line.c_str());
        std::fflush(stdout);
        g_main_loop_quit(m_pLoop);
        return true;
    }
    return false;
}
