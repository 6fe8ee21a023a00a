/*
 * Runs a shell command through fork and exec, with its output on a pipe and its process id
 * doubling as its group id. Reading comes first and wait() after it; once the shell is reaped, no
 * further signal is sent, since the id may then belong to another process.
 */
#include "tests/support/net/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

// Both parent and child call setpgid, so the group exists whichever runs first. The parent closes
// its write end, or reads would never meet the end of the output.
ChildProcess::ChildProcess(const std::string& command)
{
    int pipeEnds[2] = { -1, -1 };
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    ::close(pipeEnds[1]);
    output = pipeEnds[0];
}

ChildProcess::~ChildProcess()
{
    if (pid > 0 && !reaped) {
        ::kill(-pid, SIGTERM);
        wait();
    }
    if (output >= 0)
        ::close(output);
}

std::string ChildProcess::readAll()
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto count = ::read(output, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

std::string ChildProcess::readLine()
{
    std::string line;
    char byte = 0;
    for (;;) {
        const auto count = ::read(output, &byte, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || byte == '\n')
            return line;
        line += byte;
    }
}

void ChildProcess::signal(int signal)
{
    if (pid > 0 && !reaped)
        ::kill(-pid, signal);
}

int ChildProcess::wait()
{
    if (pid > 0 && !reaped) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        reaped = true;
    }
    // `exit 3` gives 3; a shell ended by a signal, or one never started, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace test
