#include "support/embed_host.h"

#include <string>

namespace km_test {

EmbedHost::EmbedHost(int width, int height)
{
    start(EMBEDHOST_PATH, {"--width", std::to_string(width), "--height", std::to_string(height)});
}

EmbedHost::EmbedHost(const std::string& library, const std::string& page, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = {"--plugin", library, "--page", page};
    arguments.insert(arguments.end(), options.begin(), options.end());
    start(EMBEDHOST_PATH, arguments);
}

unsigned long EmbedHost::waitForSocket()
{
    const std::string line = waitFor("EMBEDHOST SOCKET ");
    return line.empty() ? 0 : EmbedHostXid(line, "EMBEDHOST SOCKET ");
}

unsigned long EmbedHostXid(const std::string& line, const std::string& prefix)
{
    return line.size() > prefix.size() ? std::stoul(line.substr(prefix.size()), nullptr, 16) : 0;
}

}  // namespace km_test
