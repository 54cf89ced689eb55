// Loopback peers for the proxy tests: a target that echoes, and a scripted fake proxy
// that answers each connection with prepared bytes. Both listen on 127.0.0.1 on a
// free port and stop their thread when destroyed.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A port that was free on 127.0.0.1 a moment ago.
int FreeLoopbackPort();

// Accepts connections on 127.0.0.1 and runs `serve` for each on the peer's thread.
class LoopbackServer {
public:
    // serve(descriptor, connection index); the server closes the descriptor after it.
    explicit LoopbackServer(std::function<void(int, int)> serve);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_port; }
    int Connections() const { return m_connections.load(); }
    bool Stopping() const { return m_stop.load(); }

private:
    void Run();

    std::function<void(int, int)> m_serve;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// Echoes every byte back until the client closes.
class EchoServer {
public:
    EchoServer();
    int Port() const { return m_server.Port(); }

private:
    LoopbackServer m_server;
};

// What the fake proxy does on one connection.
struct ProxyStep {
    std::string reply;        // sent after the request's blank line (or at once, see below)
    bool hold = false;        // keep the connection open afterwards until the test ends
    bool readRequest = true;  // false: answer (or hold) without reading a request
    int trickleMs = 0;        // > 0: send the reply one byte at a time with this pause
    std::function<void()> onRequest = {};  // runs on the proxy's thread once the request is in
};

// Plays one step per accepted connection; connections beyond the script are closed.
class ScriptedProxy {
public:
    explicit ScriptedProxy(std::vector<ProxyStep> steps);
    int Port() const { return m_server.Port(); }
    int Connections() const { return m_server.Connections(); }
    // The requests received so far, in connection order.
    std::vector<std::string> Requests() const;

private:
    void Serve(int descriptor, int index);

    std::vector<ProxyStep> m_steps;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    LoopbackServer m_server;  // last: its thread starts once the script is in place
};

// Sends all of `data`; false on failure.
bool SendAll(int descriptor, const std::string& data);
// Reads until `count` bytes came, the peer closed, or `timeoutMs` passed.
std::string ReceiveSome(int descriptor, size_t count, int timeoutMs);
