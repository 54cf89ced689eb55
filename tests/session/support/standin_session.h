// The stand-in controller in a session with the test host over plain TCP (protocol
// version 3, machine "desk"), with a home of the test's own and its standard input open
// for the toolbar's commands.
#pragma once

#include <string>
#include <vector>

#include "../../transport/testhost_fixture.h"

namespace session_test {

// The stand-in with HOME as its home, connecting to the host on that port, with the
// extra options.
inline mmtest::PeerProcess StartStandin(const std::string& home, int port, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = {"env", "HOME=" + home, STANDIN_PATH, "--host", "127.0.0.1", "--port",
                                          std::to_string(port), "--sslok", "0", "--commv", "3", "--machine", "desk",
                                          "--lifetime", "60"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return mmtest::PeerProcess(arguments, true);
}

// The host's options for a plain session running these script steps.
inline std::vector<std::string> HostOptions(const std::vector<std::string>& steps)
{
    std::vector<std::string> options = {"--plain"};
    for (const std::string& step : steps) {
        options.push_back("--session-step");
        options.push_back(step);
    }
    return options;
}

}  // namespace session_test
