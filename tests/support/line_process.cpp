/*
 * Runs a child program with pipes on its standard input and output, sends it command lines and
 * reads its output while the GLib loop keeps turning. Output collects in m_buffer; waitFor splits
 * off whole lines, records each in m_seen and returns the first line that matches. The destructor
 * closes the input, waits for the child to exit, and kills it if it lingers.
 */
#include "support/line_process.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/gui_loop.h"

namespace km_test {

LineProcess::LineProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    start(program, arguments);
}

void LineProcess::start(const std::string& program, const std::vector<std::string>& arguments)
{
    int in[2], out[2];
    // O_CLOEXEC keeps these pipes out of other programs; in the child, the dup2 copies onto 0 and
    // 1 drop the flag, so they survive execv.
    if (pipe2(in, O_CLOEXEC) != 0)
        return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails.
        _exit(127);
    }
    // The parent closes the child's ends, so a read sees end of file once the child exits.
    close(in[0]);
    close(out[1]);
    m_input = in[1];
    m_output = out[0];
    if (m_pid < 0) {
        close(m_input);
        close(m_output);
        m_input = m_output = -1;
    }
}

LineProcess::~LineProcess()
{
    if (m_input >= 0)
        close(m_input);
    m_input = -1;
    // The child gets up to 2 s to exit. waitForExit also returns -1 for a child ended by a signal,
    // so m_reaped decides whether it must still be killed.
    if (m_pid > 0 && waitForExit(2000) == -1 && !m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0)
        close(m_output);
}

void LineProcess::send(const std::string& line)
{
    if (m_input < 0)
        return;
    const std::string text = line + "\n";
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(m_input, text.data() + done, text.size() - done);
        // A failed or zero-length write drops the rest of the line.
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

std::string LineProcess::waitFor(const std::string& prefix, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        size_t start = 0;
        // Every whole line goes to m_seen whether or not it matches; a trailing partial line stays
        // in m_buffer until more output arrives.
        for (size_t end; (end = m_buffer.find('\n', start)) != std::string::npos;) {
            std::string line = m_buffer.substr(start, end - start);
            start = end + 1;
            m_seen.append(line).push_back('\n');
            if (line.rfind(prefix, 0) == 0) {
                // Lines after the match stay buffered for the next waitFor.
                m_buffer.erase(0, start);
                return line;
            }
        }
        m_buffer.erase(0, start);
        // Once output has ended, only lines already buffered can still match.
        if (m_output < 0 || std::chrono::steady_clock::now() >= deadline)
            return "";
        // Whatever the child has written is taken at once: a child whose output pipe is full
        // waits (a browser with its debug log on writes a great deal), and would seem slow.
        if (readSome(0)) {
            g_main_context_iteration(nullptr, FALSE);
        } else {
            // Nothing was ready, so the loop runs for 5 ms and then a read waits up to 5 ms more.
            RunLoopFor(5);
            readSome(5);
        }
    }
}

bool LineProcess::readSome(int waitMs)
{
    pollfd fd{m_output, POLLIN, 0};
    if (poll(&fd, 1, waitMs) <= 0)
        return false;
    char chunk[65536];
    const ssize_t n = read(m_output, chunk, sizeof chunk);
    // A read of 0 is end of file: the output is closed and marked -1, which stops waitFor.
    if (n <= 0) {
        close(m_output);
        m_output = -1;
        return false;
    }
    m_buffer.append(chunk, static_cast<size_t>(n));
    return true;
}

int LineProcess::waitForExit(int timeoutMs)
{
    if (m_reaped)
        return m_exitCode;
    if (m_pid <= 0)
        return -1;
    RunLoopUntil(
        [&] {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) != m_pid)
                return false;
            m_reaped = true;
            // A child ended by a signal gives -1, the same value as one still running.
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        },
        timeoutMs);
    return m_reaped ? m_exitCode : -1;
}

}  // namespace km_test
