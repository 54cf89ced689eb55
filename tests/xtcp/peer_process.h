// A test peer run as a child process (the Python mediator and host peer): its
// standard output is read line by line with a time limit, and it is stopped by its
// own process id when the test is done.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/waits.h"

extern char** environ;

namespace mmtest {

// How long a test waits for a peer's line or exit where it measures no time: room for a
// slow start (Python's, a sanitized program's, on a machine loaded far beyond its cores);
// the wait ends as soon as the line comes.
inline constexpr int kPeerLineWaitMs = km_test::kProcessWaitMs;

class PeerProcess {
public:
    // With `withInput` the child's standard input is a pipe that WriteLine feeds.
    explicit PeerProcess(const std::vector<std::string>& arguments, bool withInput = false)
    {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        int inputFds[2] = {-1, -1};
        if (withInput && pipe2(inputFds, O_CLOEXEC) != 0) {
            close(pipeFds[0]);
            close(pipeFds[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        if (withInput)
            posix_spawn_file_actions_adddup2(&actions, inputFds[0], 0);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        out_ = pipeFds[0];
        if (withInput) {
            close(inputFds[0]);
            in_ = inputFds[1];
        }
    }
    ~PeerProcess()
    {
        if (in_ >= 0)
            close(in_);
        Stop();
        if (out_ >= 0)
            close(out_);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Writes one line (a newline is added) to the child's standard input.
    bool WriteLine(const std::string& line)
    {
        if (in_ < 0)
            return false;
        const std::string text = line + "\n";
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(in_, text.data() + done, text.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Ends the child's standard input (it reads end of file).
    void CloseInput()
    {
        if (in_ >= 0)
            close(in_);
        in_ = -1;
    }

    // The child's exit code once it ended by itself within timeoutMs, else -1.
    int WaitExit(int timeoutMs = kPeerLineWaitMs)
    {
        int code = -1;
        km_test::WaitUntil(
            [&] {
                int status = 0;
                if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_)
                    return false;
                pid_ = -1;
                code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return true;
            },
            timeoutMs, 10);
        return code;
    }

    // The next output line that starts with `prefix`; empty when none came in time.
    std::string WaitForLine(const std::string& prefix, int timeoutMs = kPeerLineWaitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t newline;
            while ((newline = buffer_.find('\n')) != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                lines_.push_back(line);
                if (line.compare(0, prefix.size(), prefix) == 0)
                    return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !ReadChunk(static_cast<int>(left)))
                return std::string();
        }
    }

    // Every output line that a WaitForLine has gone past (matched or not), in order.
    const std::vector<std::string>& SeenLines() const { return lines_; }

    // The last `count` lines of the output that `keep` accepts, after reading for readMs
    // what the child printed meanwhile; lines no WaitForLine has gone past yet stay for
    // it. For a failure's message.
    std::vector<std::string> LastLines(size_t count, int readMs, const std::function<bool(const std::string&)>& keep)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(readMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !ReadChunk(static_cast<int>(left)))
                break;
        }
        std::vector<std::string> all = lines_;
        for (size_t at = 0, newline; (newline = buffer_.find('\n', at)) != std::string::npos; at = newline + 1)
            all.push_back(buffer_.substr(at, newline - at));
        std::vector<std::string> last;
        for (auto line = all.rbegin(); line != all.rend() && last.size() < count; ++line)
            if (keep(*line))
                last.push_back(*line);
        return {last.rbegin(), last.rend()};
    }

    // Ends the child (its own pid only) and reaps it.
    void Stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            usleep(20000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    // One read of the output into the buffer, waiting at most timeoutMs; false when
    // nothing came (the time ran out or the output ended).
    bool ReadChunk(int timeoutMs)
    {
        pollfd p{out_, POLLIN, 0};
        if (out_ < 0 || poll(&p, 1, timeoutMs) != 1)
            return false;
        char chunk[4096];
        const ssize_t n = read(out_, chunk, sizeof(chunk));
        if (n <= 0)
            return false;
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string buffer_;
    std::vector<std::string> lines_;
};

}  // namespace mmtest
