#include "http_connect_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// True only when poll reports the descriptor ready; a closed peer also counts as ready, and the
// following recv then returns 0.
bool WaitReadable(int descriptor, int timeoutMs)
{
    pollfd entry{descriptor, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) == 1;
}

}  // namespace

// The socket is closed before returning, so the port is only likely to stay free; the tests use it
// as a port nothing listens on.
int FreeLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (s == -1 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (s != -1)
            close(s);
        throw std::runtime_error("no free loopback port");
    }
    close(s);
    return ntohs(address.sin_port);
}

LoopbackServer::LoopbackServer(std::function<void(int, int)> serve) : m_serve(std::move(serve))
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (m_listener == -1 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 16) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("loopback listener failed");
    m_port = ntohs(address.sin_port);
    // The thread starts last, once the listener and m_port are set.
    m_thread = std::thread([this] { Run(); });
}

LoopbackServer::~LoopbackServer()
{
    m_stop = true;
    m_thread.join();
    close(m_listener);
}

void LoopbackServer::Run()
{
    std::vector<std::thread> workers;
    while (!m_stop) {
        // The 20 ms poll lets the loop notice m_stop soon after the destructor sets it.
        if (!WaitReadable(m_listener, 20))
            continue;
        const int client = accept(m_listener, nullptr, nullptr);
        if (client == -1)
            continue;
        // Post-increment gives the first connection index 0, matching the first ProxyStep.
        const int index = m_connections++;
        workers.emplace_back([this, client, index] {
            m_serve(client, index);
            close(client);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
}

EchoServer::EchoServer()
    : m_server([this](int descriptor, int) {
          char buffer[4096];
          while (!m_server.Stopping()) {
              if (!WaitReadable(descriptor, 20))
                  continue;
              const ssize_t n = recv(descriptor, buffer, sizeof buffer, 0);
              if (n <= 0 || !SendAll(descriptor, std::string(buffer, static_cast<size_t>(n))))
                  return;
          }
      })
{
}

ScriptedProxy::ScriptedProxy(std::vector<ProxyStep> steps)
    : m_steps(std::move(steps)), m_server([this](int descriptor, int index) { Serve(descriptor, index); })
{
}

std::vector<std::string> ScriptedProxy::Requests() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_requests;
}

// Connections beyond the script return at once and are closed by the worker. The request is read
// one byte at a time up to the blank line, so nothing past it is taken; it is recorded even when
// cut short by a close or stop, and onRequest runs only after recording.
void ScriptedProxy::Serve(int descriptor, int index)
{
    if (index >= static_cast<int>(m_steps.size()))
        return;
    const ProxyStep& step = m_steps[static_cast<size_t>(index)];
    if (step.readRequest) {
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos && !m_server.Stopping()) {
            if (!WaitReadable(descriptor, 20))
                continue;
            char byte;
            if (recv(descriptor, &byte, 1, 0) != 1)
                break;
            request += byte;
        }
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_requests.push_back(request);
        }
        if (step.onRequest)
            step.onRequest();
    }
    if (step.trickleMs > 0) {
        for (char byte : step.reply) {
            if (m_server.Stopping() || !SendAll(descriptor, std::string(1, byte)))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(step.trickleMs));
        }
    } else {
        SendAll(descriptor, step.reply);
    }
    if (step.hold) {
        while (!m_server.Stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool SendAll(int descriptor, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with false instead of raising SIGPIPE.
        const ssize_t n = send(descriptor, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string ReceiveSome(int descriptor, size_t count, int timeoutMs)
{
    std::string data;
    // The deadline is fixed once, so it bounds the whole read, not each recv; each read asks for
    // at most the bytes still missing, never more than count in all.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (data.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReadable(descriptor, static_cast<int>(left.count())))
            break;
        char buffer[4096];
        const ssize_t n = recv(descriptor, buffer, std::min(sizeof buffer, count - data.size()), 0);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}
