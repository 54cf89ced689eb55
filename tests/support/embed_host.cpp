/*
 * Starts the embed host program as a child process whose lines are read through LineProcess,
 * either as a bare socket or as a browser loading a plug-in, and reads back the X window id it
 * prints.
 */
#include "support/embed_host.h"

#include <cstdlib>
#include <string>

namespace km_test {

std::string EmbedHostProgram()
{
    // An unset or empty KM_TEST_BROWSER falls back to EMBEDHOST_PATH.
    const char* other = std::getenv("KM_TEST_BROWSER");
    return other && *other ? other : EMBEDHOST_PATH;
}

EmbedHost::EmbedHost(int width, int height)
{
    start(EmbedHostProgram(), {"--width", std::to_string(width), "--height", std::to_string(height)});
}

EmbedHost::EmbedHost(const std::string& library, const std::string& page, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = {"--plugin", library, "--page", page};
    arguments.insert(arguments.end(), options.begin(), options.end());
    start(EmbedHostProgram(), arguments);
}

unsigned long EmbedHost::waitForSocket()
{
    const std::string line = waitFor("EMBEDHOST SOCKET ");
    // waitFor gives "" on timeout or ended output, which becomes 0.
    return line.empty() ? 0 : EmbedHostXid(line, "EMBEDHOST SOCKET ");
}

unsigned long EmbedHostXid(const std::string& line, const std::string& prefix)
{
    // The text after the prefix is parsed as hex, so "EMBEDHOST SOCKET 0x1a00003" gives 0x1a00003;
    // a line no longer than the prefix gives 0.
    return line.size() > prefix.size() ? std::stoul(line.substr(prefix.size()), nullptr, 16) : 0;
}

}  // namespace km_test
