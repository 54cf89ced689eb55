// A tinyproxy of our own for the proxy tests: a configuration written to a temporary
// directory (loopback only, Basic authentication, CONNECT allowed to one port),
// started in the foreground on a free loopback port and stopped by its process id.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class TinyproxyProcess {
public:
    TinyproxyProcess() = default;
    ~TinyproxyProcess() { Stop(); }
    TinyproxyProcess(const TinyproxyProcess&) = delete;
    TinyproxyProcess& operator=(const TinyproxyProcess&) = delete;

    // Whether the tinyproxy program is installed.
    static bool Available();
    // Starts it with `BasicAuth user password` (none for an empty user) and CONNECT
    // allowed to connectPort; true once it accepts connections.
    bool Start(const std::string& user, const std::string& password, int connectPort);
    // The same with CONNECT allowed to each of connectPorts.
    bool Start(const std::string& user, const std::string& password, const std::vector<int>& connectPorts);
    // Where a proxy runs when not on loopback: inside a network namespace of the test,
    // listening on address:port and serving clients of the network `allow`.
    struct Place {
        std::string netns;
        std::string address;
        int port = 0;
        std::string allow;
    };
    bool Start(const std::string& user, const std::string& password, const std::vector<int>& connectPorts,
               const Place& place);
    void Stop();

    int Port() const { return m_port; }
    // Its log so far (for a failing test's message).
    std::string Log() const;
    // Requests it has logged so far (its start-up probe sends none).
    int Requests() const;

private:
    // Ends the process we started (by its id) and reaps it.
    void StopProcess();

    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_dir;
};
