/*
 * Runs a private tinyproxy for the proxy tests. Start writes a configuration into a new temporary
 * directory, spawns the program in the foreground (through `ip netns exec` when a namespace is
 * given) with its output appended to a log there, and polls until a TCP connect to its address
 * succeeds. A process that exits before accepting leads to another port, for at most three
 * attempts. StopProcess signals and reaps by process id, and Stop also deletes the directory, so
 * Log and Requests see the log only until Stop.
 */
#include "tinyproxy_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "http_connect_peers.h"
#include "support/nat_namespaces.h"

extern char** environ;

namespace {

const char kProgram[] = "/usr/bin/tinyproxy";

// True only when the namespace was entered and a connect to host:port succeeded; joining before
// the return means `ok` is read after the thread has written it.
bool AcceptsConnections(const std::string& host, int port, const std::string& netns)
{
    bool ok = false;
    // The probe's socket belongs to the namespace its thread is in.
    std::thread probe([&] {
        nattest::ScopedNamespace inside(netns);
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        ok = inside.entered() && s != -1 && connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (s != -1)
            close(s);
    });
    probe.join();
    return ok;
}

}  // namespace

bool TinyproxyProcess::Available()
{
    return access(kProgram, X_OK) == 0;
}

bool TinyproxyProcess::Start(const std::string& user, const std::string& password, int connectPort)
{
    return Start(user, password, std::vector<int>{connectPort});
}

bool TinyproxyProcess::Start(const std::string& user, const std::string& password, const std::vector<int>& connectPorts)
{
    return Start(user, password, connectPorts, Place{});
}

bool TinyproxyProcess::Start(const std::string& user, const std::string& password, const std::vector<int>& connectPorts,
                             const Place& place)
{
    const std::string listen = place.address.empty() ? "127.0.0.1" : place.address;
    const std::string allow = place.allow.empty() ? "127.0.0.1" : place.allow;
    // mkdtemp rewrites the X's in place, so pattern then names the directory, which every attempt
    // reuses.
    char pattern[] = "/tmp/km_tinyproxy_XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    m_dir = pattern;
    // The port may be taken between the probe and tinyproxy's bind: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt rewrites the configuration with the new port; a fixed place.port is simply
        // tried again.
        m_port = place.port ? place.port : FreeLoopbackPort();
        const std::string config = m_dir + "/tinyproxy.conf";
        {
            std::ofstream out(config);
            out << "Port " << m_port << "\n"
                << "Listen " << listen << "\n"
                << "Timeout 30\n"
                << "Allow " << allow << "\n"
                << "MaxClients 20\n"
                << "LogLevel Info\n";
            if (!user.empty())
                out << "BasicAuth " << user << " " << password << "\n";
            for (const int port : connectPorts)
                out << "ConnectPort " << port << "\n";
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = m_dir + "/tinyproxy.log";
        // Standard output and error both go to the log file and standard input comes from
        // /dev/null; with -d tinyproxy stays in the foreground, so m_pid is the proxy itself.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // `ip netns exec` runs the program in place of itself: the process id stays its own.
        std::vector<const char*> argv;
        if (!place.netns.empty())
            argv = {"/usr/bin/ip", "netns", "exec", place.netns.c_str()};
        for (const char* word : {kProgram, "-d", "-c", config.c_str()})
            argv.push_back(word);
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_pid = -1;
            return false;
        }
        // Up to 100 probes 50 ms apart, about 5 s; a process still running but not accepting by
        // then is stopped at the end of the attempt.
        for (int wait = 0; wait < 100; ++wait) {
            if (AcceptsConnections(listen, m_port, place.netns))
                return true;
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;  // it ended (port taken?): try another port
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        StopProcess();
    }
    return false;
}

void TinyproxyProcess::Stop()
{
    StopProcess();
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
        m_dir.clear();
    }
}

void TinyproxyProcess::StopProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Up to 100 polls of 20 ms (about 2 s) for SIGTERM to take effect, then SIGKILL and a
        // blocking wait, so the child is always reaped.
        for (int wait = 0; wait < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
}

std::string TinyproxyProcess::Log() const
{
    std::ifstream in(m_dir + "/tinyproxy.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int TinyproxyProcess::Requests() const
{
    const std::string log = Log();
    int count = 0;
    // Counts occurrences of "]: Request ("; each search starts one past the last match, so two
    // request lines give 2 and a missing log gives 0.
    for (size_t at = log.find("]: Request ("); at != std::string::npos; at = log.find("]: Request (", at + 1))
        ++count;
    return count;
}
